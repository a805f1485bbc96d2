// The UDP tests' fixture: a veth "udp0" to a peer namespace "peer" with 192.0.2.1/24 and 2001:db8::1/64
// here and .2 / ::2 (and .3 / ::3) there, stacks on a local address, plain datagram sockets in the
// peer namespace, and bounded waits.
#ifndef IN_UDP_TEST_SUPPORT_HPP
#define IN_UDP_TEST_SUPPORT_HPP

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "in/base/in_options.h"
#include "in/base/in_stack.h"
#include "in/nw/in_nw_interfaces.h"
#include "in/udp/in_udp_channel.h"
#include "in/udp/in_udp_options.h"
#include "in/udp/in_udp_port_range.h"
#include "pb/pb_barrier.h"
#include "pb/pb_mem.h"
#include "pb/pb_ref.hpp"
#include "support/netns_rig.hpp"
#include "tr/tr_memory.h"

namespace udptest {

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

inline pb::Ref<IN_UDP_ADDRESS> udpAddr(const std::string &a, PB_INT port)
{
    return pb::Ref<IN_UDP_ADDRESS>(inUdpAddressCreate(addr(a).get(), port));
}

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

// Receives one packet, waiting (bounded) on the receive alertable between tries.
template <class Obj>
inline pb::Ref<IN_UDP_PACKET> receiveWithin(Obj *obj, IN_UDP_PACKET *(*receive)(Obj *, PB_INT),
                                           void (*add)(Obj *, PB_ALERTABLE *), void (*del)(Obj *, PB_ALERTABLE *),
                                           int ms = 5000, PB_INT max = -1)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        pb::Ref<IN_UDP_PACKET> p(receive(obj, max));
        if (p)
            return p;
        const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return {};
        pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
        pb::Ref<PB_ALERTABLE> alertable(pbAlertableCreateWithBarrier(barrier.get()));
        add(obj, alertable.get());
        pbBarrierPassTimed(barrier.get(), pbIntMin(left, 200));
        del(obj, alertable.get());
    }
}

inline pb::Ref<IN_UDP_PACKET> receiveWithin(IN_UDP_CHANNEL *ch, int ms = 5000, PB_INT max = -1)
{
    return receiveWithin<IN_UDP_CHANNEL>(ch, inUdpChannelReceive, inUdpChannelReceiveAddAlertable,
                                         inUdpChannelReceiveDelAlertable, ms, max);
}

inline std::string payloadOf(IN_UDP_PACKET *p)
{
    pb::Ref<PB_BUFFER> b(inUdpPacketPayload(p));
    return std::string(reinterpret_cast<const char *>(pbBufferBacking(b.get())), static_cast<size_t>(pbBufferLength(b.get())));
}

inline std::string senderOf(IN_UDP_PACKET *p) { return textOf(pb::Ref<IN_UDP_ADDRESS>(inUdpPacketRemoteAddress(p)).get()); }

// The channel's own stream, or the first child of that name below it.
inline PB_INT streamOf(IN_UDP_CHANNEL *ch, const char *childName = nullptr)
{
    pb::Ref<TR_STREAM> s(trStreamCreateCstr("probe", -1));
    pb::Ref<TR_ANCHOR> a(trAnchorCreate(s.get(), 9));
    inUdpChannelTraceCompleteAnchor(ch, a.get());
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

inline socklen_t sockaddrOf(const std::string &address, int port, sockaddr_storage *sa, unsigned scope = 0)
{
    *sa = {};
    if (address.find(':') != std::string::npos) {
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

// A datagram socket in namespace ns bound to address:port (port 0: any).
inline int peerSocket(const std::string &address, int port, const std::string &ns = "peer")
{
    const bool v6 = address.find(':') != std::string::npos;
    const int fd = rig::socketIn(ns, v6 ? AF_INET6 : AF_INET, SOCK_DGRAM);
    if (fd < 0)
        return -1;
    sockaddr_storage sa{};
    const socklen_t len = sockaddrOf(address, port, &sa);
    if (bind(fd, reinterpret_cast<sockaddr *>(&sa), len) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline bool sendTo(int fd, const std::string &payload, IN_UDP_ADDRESS *to)
{
    pb::Ref<IN_ADDRESS> a(inUdpAddressAddress(to));
    std::string host = textOf(a.get());
    sockaddr_storage sa{};
    const socklen_t len = sockaddrOf(host, static_cast<int>(inUdpAddressPort(to)), &sa);
    return sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr *>(&sa), len) ==
           static_cast<ssize_t>(payload.size());
}

// One datagram from fd within ms: payload and sender text ("" when none came).
inline std::string recvWithin(int fd, std::string *from = nullptr, int ms = 5000)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) != 1)
        return "";
    char buf[70000];
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    const ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&sa), &len);
    if (n < 0)
        return "";
    if (from) {
        pb::Ref<IN_UDP_ADDRESS> ua;
        *from = in___UdpAddressTryConvertFromSockaddr(&ua, reinterpret_cast<sockaddr *>(&sa), len) ? textOf(ua.get()) : "?";
    }
    return std::string(buf, static_cast<size_t>(n));
}

class Net : public ::testing::Test {
protected:
    void SetUp() override
    {
        RIG_REQUIRE_NETNS();
        trMemorySetKeepFreedStreams(PB_TRUE);
        rig::addVeth("udp0", "udp0p", "peer");
        rig::addAddress("udp0", "192.0.2.1/24");
        rig::addAddress("udp0p", "192.0.2.2/24", "peer");
        rig::addAddress("udp0p", "192.0.2.3/24", "peer");
        rig::addAddress("udp0", "2001:db8::1/64");
        rig::addAddress("udp0p", "2001:db8::2/64", "peer");
        rig::addAddress("udp0p", "2001:db8::3/64", "peer");
        in___NwInterfacesPollNow();
    }

    // A stack on the given local address (optionally with a UDP port range), up with that address.
    pb::Ref<IN_STACK> makeStack(const std::string &address = "192.0.2.1", PB_INT rangeFirst = -1, PB_INT rangeCount = 0)
    {
        pb::Ref<IN_OPTIONS> options(inOptionsCreate());
        inOptionsSetAddress(&options, addr(address).get());
        if (rangeFirst > 0) {
            pb::Ref<IN_UDP_OPTIONS> u(inOptionsUdpOptions(options.get()));
            pb::Ref<IN_UDP_PORT_RANGE> r(inUdpPortRangeCreate(rangeFirst, rangeCount));
            inUdpOptionsSetPortRange(&u, r.get());
            inOptionsSetUdpOptions(&options, u.get());
        }
        pb::Ref<IN_STACK> stack(inStackCreate(options.get(), nullptr));
        const bool ready = waitStack(stack.get(), [&] { return inStackUp(stack.get()) && inStackHasAddress(stack.get()); });
        EXPECT_TRUE(ready) << "stack on " << address << " did not come up";
        return stack;
    }

    static pb::Ref<IN_UDP_CHANNEL> channel(IN_STACK *stack, PB_INT localPort = IN_UDP_PORT_INVALID, PB_INT flags = 0,
                                           IN_QOS_STACK *qos = nullptr, IN_FILTER *filter = nullptr)
    {
        return pb::Ref<IN_UDP_CHANNEL>(inUdpChannelTryCreate(stack, qos, nullptr, filter, localPort, flags, nullptr));
    }

    static PB_INT localPort(IN_UDP_CHANNEL *ch) { return inUdpAddressPort(pb::Ref<IN_UDP_ADDRESS>(inUdpChannelLocalAddress(ch)).get()); }
};

} // namespace udptest

#endif
