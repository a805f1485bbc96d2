// Helpers shared by the DNS tests: strings, addresses, bounded waits on query ends, trace lookups.
#ifndef IN_DNS_TEST_UTIL_HPP
#define IN_DNS_TEST_UTIL_HPP

#include <chrono>
#include <string>
#include <vector>

#include "in/base/in_address.h"
#include "pb/pb_barrier.h"
#include "pb/pb_mem.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_signalable.h"
#include "pb/pb_string.h"
#include "pb/pb_vector.h"
#include "tr/tr_memory.h"
#include "tr/tr_stream.h"

namespace dnstest {

inline pb::Ref<PB_STRING> str(const std::string &s) { return pb::Ref<PB_STRING>(pbStringCreateFromCstr(s.c_str(), -1)); }

inline std::string text(PB_STRING *s)
{
    if (!s)
        return "<null>";
    PB_INT n = 0;
    char *c = pbStringConvertToCstr(s, &n);
    std::string r(c, static_cast<size_t>(n));
    pbMemFree(c);
    return r;
}

inline std::string textOf(const void *obj)
{
    pb::Ref<PB_STRING> s(pbObjToString(obj));
    return text(s.get());
}

inline pb::Ref<IN_ADDRESS> addr(const std::string &s) { return pb::Ref<IN_ADDRESS>(inAddressTryCreateFromString(str(s).get())); }

// The text forms of a vector's elements.
inline std::vector<std::string> texts(PB_VECTOR *v)
{
    std::vector<std::string> r;
    for (PB_INT i = 0; v && i < pbVectorLength(v); ++i)
        r.push_back(textOf(pbVectorPeekAt(v, i)));
    return r;
}

// Waits until the end signal of whatever addSignalable registers with fires; false after the bound.
template <class ADD, class DEL>
bool waitSignal(ADD add, DEL del, int milliseconds)
{
    pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
    pb::Ref<PB_SIGNALABLE> signalable(pbSignalableCreateWithBarrier(barrier.get()));
    add(signalable.get());
    const bool passed = pbBarrierPassTimed(barrier.get(), milliseconds);
    del(signalable.get());
    return passed;
}

// The text lines of the first stream linked below stream's anchors, two levels down (query -> Imp ->
// lookup), joined by newlines.
inline std::string lookupTrace(TR_STREAM *stream)
{
    std::string all;
    const PB_INT root = trMemoryStreamId(stream);
    for (PB_INT i = 0; i < trMemoryStreamChildrenLength(root); ++i) {
        const PB_INT imp = trMemoryStreamChildAt(root, i);
        for (PB_INT k = 0; k < trMemoryStreamChildrenLength(imp); ++k) {
            pb::Ref<PB_VECTOR> lines(trMemoryStreamTexts(trMemoryStreamChildAt(imp, k)));
            for (const auto &l : texts(lines.get()))
                all += l + "\n";
        }
    }
    return all;
}

inline long long msSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

} // namespace dnstest

#endif
