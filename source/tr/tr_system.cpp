#include "tr/tr_system.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tr/tr_file.hpp"

namespace {

bool highVolumeFromEnvironment()
{
    const char *v = std::getenv("BRIVANTEQ_TRACE_HIGH_VOLUME");
    return v && std::strcmp(v, "1") == 0;
}

std::atomic<bool> &highVolume()
{
    static std::atomic<bool> accepts(highVolumeFromEnvironment());
    return accepts;
}

} // namespace

PB_BOOL trSystemAcceptsHighVolumeMessages(void)
{
    return highVolume().load(std::memory_order_relaxed) ? PB_TRUE : PB_FALSE;
}

void trSystemSetAcceptsHighVolumeMessages(PB_BOOL accepts)
{
    highVolume().store(accepts != PB_FALSE, std::memory_order_relaxed);
}

PB_BOOL trSystemSetFileCstr(const char *path, PB_INT length)
{
    tr::FileWriter &writer = tr::FileWriter::instance();
    if (!path)
        return writer.setFile(nullptr) ? PB_TRUE : PB_FALSE;
    std::string p = length < 0 ? std::string(path) : std::string(path, static_cast<size_t>(length));
    return writer.setFile(p.c_str()) ? PB_TRUE : PB_FALSE;
}

PB_BOOL trSystemFlush(void)
{
    return tr::FileWriter::instance().flush() ? PB_TRUE : PB_FALSE;
}
