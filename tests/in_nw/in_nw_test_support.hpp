// Shared by the interface and NW stack tests: runtime strings, and a bounded wait on the interface
// list's and every interface's update signals.
#ifndef IN_NW_TEST_SUPPORT_HPP
#define IN_NW_TEST_SUPPORT_HPP

#include <chrono>
#include <functional>
#include <string>

#include "in/base/in_address.h"
#include "in/nw/in_nw_interfaces.h"
#include "pb/pb_barrier.h"
#include "pb/pb_mem.h"
#include "pb/pb_ref.hpp"
#include "support/netns_rig.hpp"

namespace nwtest {

inline pb::Ref<PB_STRING> str(const std::string &s) { return pb::Ref<PB_STRING>(pbStringCreateFromCstr(s.c_str(), -1)); }

inline std::string text(PB_STRING *s)
{
    PB_INT n = 0;
    char *c = pbStringConvertToCstr(s, &n);
    std::string r(c, static_cast<size_t>(n));
    pbMemFree(c);
    return r;
}

inline pb::Ref<IN_ADDRESS> addr(const std::string &s) { return pb::Ref<IN_ADDRESS>(inAddressTryCreateFromString(str(s).get())); }

inline pb::Ref<IN_NW_INTERFACE> find(const std::string &name)
{
    return pb::Ref<IN_NW_INTERFACE>(inNwInterfacesInterfaceByIdentifier(str(name).get()));
}

inline pb::Ref<IN_NW_INTERFACE_STATE> stateOf(const std::string &name)
{
    pb::Ref<IN_NW_INTERFACE> i = find(name);
    return i ? pb::Ref<IN_NW_INTERFACE_STATE>(inNwInterfaceState(i.get())) : pb::Ref<IN_NW_INTERFACE_STATE>();
}

// Waits on the list's and every interface's update signals until done() holds; false after the bound.
inline bool waitFor(const std::function<bool()> &done, int milliseconds = 8000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
        pb::Ref<PB_SIGNALABLE> signalable(pbSignalableCreateWithBarrier(barrier.get()));
        in___NwUtilInterfacesUpdateAddSignalable(signalable.get());
        const bool ok = done();
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (!ok && left > 0)
            pbBarrierPassTimed(barrier.get(), left);
        in___NwUtilInterfacesUpdateDelSignalable(signalable.get());
        if (ok)
            return true;
        if (left <= 0)
            return false;
    }
}

inline bool hasAddress(const std::string &name, const std::string &address)
{
    pb::Ref<IN_NW_INTERFACE_STATE> s = stateOf(name);
    return s && inNwInterfaceStateLayer3HasUnicastAddress(s.get(), addr(address).get());
}

inline bool kernelHas(const std::string &dev, const std::string &cidr)
{
    for (const auto &a : rig::addresses(dev))
        if (a == cidr)
            return true;
    return false;
}

} // namespace nwtest

#endif
