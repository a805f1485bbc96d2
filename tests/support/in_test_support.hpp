// Helpers the IN transport tests share (tests/in_tcp, tests/in_udp and the suites that reuse their
// fixtures): texts of runtime objects, bounded waits on signals, trace lookups, socket addresses for
// plain peer sockets, and the veth to the peer namespace with a stack on a local address.
#ifndef IN_TEST_SUPPORT_HPP
#define IN_TEST_SUPPORT_HPP

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>

#include "in/base/in_options.h"
#include "in/base/in_stack.h"
#include "in/nw/in_nw_interfaces.h"
#include "pb/pb_barrier.h"
#include "pb/pb_mem.h"
#include "pb/pb_ref.hpp"
#include "support/netns_rig.hpp"
#include "tr/tr_memory.h"

namespace intest {

using Clock = std::chrono::steady_clock;

inline pb::Ref<PB_STRING> str(const std::string &s) { return pb::Ref<PB_STRING>(pbStringCreateFromCstr(s.c_str(), -1)); }

inline std::string text(PB_STRING *s)
{
    if (!s)
        return "(null)";
    PB_INT n = 0;
    char *c = pbStringConvertToCstr(s, &n);
    std::string r(c, static_cast<size_t>(n));
    pbMemFree(c);
    return r;
}

inline std::string textOf(const void *obj) { return obj ? text(pb::Ref<PB_STRING>(pbObjToString(obj)).get()) : "(null)"; }

inline pb::Ref<IN_ADDRESS> addr(const std::string &s) { return pb::Ref<IN_ADDRESS>(inAddressTryCreateFromString(str(s).get())); }

// Waits on a signal-like condition: add registers a signalable, done tests. False after the bound.
inline bool waitUntil(const std::function<void(PB_SIGNALABLE *)> &add, const std::function<void(PB_SIGNALABLE *)> &del,
                      const std::function<bool()> &done, int milliseconds = 8000)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
        pb::Ref<PB_SIGNALABLE> signalable(pbSignalableCreateWithBarrier(barrier.get()));
        add(signalable.get());
        const bool ok = done();
        const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (!ok && left > 0)
            pbBarrierPassTimed(barrier.get(), pbIntMin(left, 200));
        del(signalable.get());
        if (ok)
            return true;
        if (left <= 0)
            return false;
    }
}

inline bool waitStack(IN_STACK *stack, const std::function<bool()> &done, int ms = 8000)
{
    in___NwInterfacesPollNow();
    return waitUntil([&](PB_SIGNALABLE *s) { inStackUpdateAddSignalable(stack, s); },
                     [&](PB_SIGNALABLE *s) { inStackUpdateDelSignalable(stack, s); }, done, ms);
}

// The object's own stream (completed into a probe anchor), or the first child of that name below it.
template <class Obj>
inline PB_INT streamBelow(Obj *obj, void (*traceCompleteAnchor)(Obj *, TR_ANCHOR *), const char *childName)
{
    pb::Ref<TR_STREAM> s(trStreamCreateCstr("probe", -1));
    pb::Ref<TR_ANCHOR> a(trAnchorCreate(s.get(), 9));
    traceCompleteAnchor(obj, a.get());
    const PB_INT id = trMemoryStreamChildAt(trMemoryStreamId(s.get()), 0);
    if (!childName)
        return id;
    for (PB_INT i = 0; i < trMemoryStreamChildrenLength(id); ++i) {
        const PB_INT child = trMemoryStreamChildAt(id, i);
        if (text(pb::Ref<PB_STRING>(trMemoryStreamName(child)).get()) == childName)
            return child;
    }
    return -1;
}

// Whether the newest stream of that name (kept after free when asked) holds the fragment.
inline bool newestHas(const char *streamName, const std::string &fragment)
{
    const PB_INT id = trMemoryFindStreamCstr(streamName, -1);
    return id >= 0 && trMemoryStreamHasTextCstr(id, fragment.c_str(), -1);
}

// address:port as an IPv6 (with scope) or IPv4 socket address; its length.
inline socklen_t sockaddrFor(const std::string &address, int port, bool v6, sockaddr_storage *sa, unsigned scope = 0)
{
    *sa = {};
    if (v6) {
        auto *s6 = reinterpret_cast<sockaddr_in6 *>(sa);
        s6->sin6_family = AF_INET6;
        s6->sin6_port = htons(static_cast<uint16_t>(port));
        s6->sin6_scope_id = scope;
        inet_pton(AF_INET6, address.c_str(), &s6->sin6_addr);
        return sizeof *s6;
    }
    auto *s4 = reinterpret_cast<sockaddr_in *>(sa);
    s4->sin_family = AF_INET;
    s4->sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &s4->sin_addr);
    return sizeof *s4;
}

// A veth local <-> peer (in namespace "peer") with 192.0.2.1/24 and 2001:db8::1/64 here, and .2 / ::2
// there followed by each of the extra hosts (.N / ::N).
inline void addPeerVeth(const char *local, const char *peer, std::initializer_list<const char *> extraPeerHosts = {})
{
    rig::addVeth(local, peer, "peer");
    rig::addAddress(local, "192.0.2.1/24");
    rig::addAddress(peer, "192.0.2.2/24", "peer");
    for (const char *host : extraPeerHosts)
        rig::addAddress(peer, std::string("192.0.2.") + host + "/24", "peer");
    rig::addAddress(local, "2001:db8::1/64");
    rig::addAddress(peer, "2001:db8::2/64", "peer");
    for (const char *host : extraPeerHosts)
        rig::addAddress(peer, std::string("2001:db8::") + host + "/64", "peer");
    in___NwInterfacesPollNow();
}

// A stack on the given local address (its options tuned first when asked), up and with that address
// when it returns.
inline pb::Ref<IN_STACK> stackOn(const std::string &address, const std::function<void(IN_OPTIONS **)> &tune = {})
{
    pb::Ref<IN_OPTIONS> options(inOptionsCreate());
    inOptionsSetAddress(&options, addr(address).get());
    if (tune)
        tune(&options);
    pb::Ref<IN_STACK> stack(inStackCreate(options.get(), nullptr));
    const bool ready = waitStack(stack.get(), [&] { return inStackUp(stack.get()) && inStackHasAddress(stack.get()); });
    EXPECT_TRUE(ready) << "stack on " << address << " did not come up";
    return stack;
}

} // namespace intest

#endif
