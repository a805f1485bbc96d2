// Small helpers for reading the in-memory traces in tests.
#ifndef TR_TEST_SUPPORT_HPP
#define TR_TEST_SUPPORT_HPP

#include <string>
#include <vector>

#include "pb/pb_mem.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_string.h"
#include "tr/tr_anchor.h"
#include "tr/tr_memory.h"

namespace trtest {

inline std::string str(PB_STRING *s)
{
    if (!s)
        return "(null)";
    PB_INT n = 0;
    char *c = pbStringConvertToCstr(s, &n);
    std::string out(c, static_cast<size_t>(n));
    pbMemFree(c);
    return out;
}

inline std::vector<std::string> texts(PB_INT id)
{
    std::vector<std::string> out;
    pb::Ref<PB_VECTOR> v(trMemoryStreamTexts(id));
    for (PB_INT i = 0; v && i < pbVectorLength(v.get()); ++i)
        out.push_back(str(pbStringFrom(pbVectorPeekAt(v.get(), i))));
    return out;
}

inline std::string property(PB_INT id, const char *key)
{
    return str(pb::Ref<PB_STRING>(trMemoryStreamPropertyCstr(id, key, -1)).get());
}

// Restores the memory limits when a test that changed them ends.
struct Limits {
    PB_INT events = trMemoryMaxEventsPerStream();
    PB_INT streams = trMemoryMaxStreams();
    PB_INT budget = trMemoryBudget();
    ~Limits()
    {
        trMemorySetMaxEventsPerStream(events);
        trMemorySetMaxStreams(streams);
        trMemorySetBudget(budget);
    }
};

// Keeps the records of freed streams while a test runs.
struct KeepFreed {
    PB_BOOL was = trMemoryKeepsFreedStreams();
    KeepFreed() { trMemorySetKeepFreedStreams(PB_TRUE); }
    ~KeepFreed() { trMemorySetKeepFreedStreams(was); }
};

} // namespace trtest

#endif
