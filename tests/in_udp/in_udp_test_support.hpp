// The UDP tests' fixture: a veth "udp0" to a peer namespace "peer" with 192.0.2.1/24 and 2001:db8::1/64
// here and .2 / ::2 (and .3 / ::3) there, stacks on a local address, plain datagram sockets in the
// peer namespace, and bounded waits.
#ifndef IN_UDP_TEST_SUPPORT_HPP
#define IN_UDP_TEST_SUPPORT_HPP

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "in/udp/in_udp_channel.h"
#include "in/udp/in_udp_options.h"
#include "in/udp/in_udp_port_range.h"
#include "support/in_test_support.hpp"

namespace udptest {

using namespace intest;

inline pb::Ref<IN_UDP_ADDRESS> udpAddr(const std::string &a, PB_INT port)
{
    return pb::Ref<IN_UDP_ADDRESS>(inUdpAddressCreate(addr(a).get(), port));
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
    return intest::streamBelow(ch, inUdpChannelTraceCompleteAnchor, childName);
}

// The family follows the address text (a colon: IPv6).
inline socklen_t sockaddrOf(const std::string &address, int port, sockaddr_storage *sa, unsigned scope = 0)
{
    return intest::sockaddrFor(address, port, address.find(':') != std::string::npos, sa, scope);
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
        intest::addPeerVeth("udp0", "udp0p", {"3"});
    }

    // A stack on the given local address (optionally with a UDP port range), up with that address.
    pb::Ref<IN_STACK> makeStack(const std::string &address = "192.0.2.1", PB_INT rangeFirst = -1, PB_INT rangeCount = 0)
    {
        if (rangeFirst <= 0)
            return intest::stackOn(address);
        return intest::stackOn(address, [&](IN_OPTIONS **options) {
            pb::Ref<IN_UDP_OPTIONS> u(inOptionsUdpOptions(*options));
            pb::Ref<IN_UDP_PORT_RANGE> r(inUdpPortRangeCreate(rangeFirst, rangeCount));
            inUdpOptionsSetPortRange(&u, r.get());
            inOptionsSetUdpOptions(options, u.get());
        });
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
