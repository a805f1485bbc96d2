// The TCP tests' fixture: a veth "tcp0" to a peer namespace "peer" with 192.0.2.1/24 and 2001:db8::1/64
// here and .2 / ::2 there, a stack on the local address, plain sockets in the peer namespace, and
// bounded waits on channel signals.
#ifndef IN_TCP_TEST_SUPPORT_HPP
#define IN_TCP_TEST_SUPPORT_HPP

#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "in/tcp/in_tcp_channel.h"
#include "in/tcp/in_tcp_options.h"
#include "support/in_test_support.hpp"

namespace tcptest {

using namespace intest;

inline pb::Ref<IN_TCP_ADDRESS> tcpAddr(const std::string &a, PB_INT port)
{
    return pb::Ref<IN_TCP_ADDRESS>(inTcpAddressCreate(addr(a).get(), port));
}

inline bool waitEnd(IN_TCP_CHANNEL *ch, int ms = 8000)
{
    return waitUntil([&](PB_SIGNALABLE *s) { inTcpChannelEndAddSignalable(ch, s); },
                     [&](PB_SIGNALABLE *s) { inTcpChannelEndDelSignalable(ch, s); }, [&] { return inTcpChannelEnd(ch) != 0; }, ms);
}

inline bool waitActive(IN_TCP_CHANNEL *ch, int ms = 8000)
{
    return waitUntil([&](PB_SIGNALABLE *s) {
        inTcpChannelActiveAddSignalable(ch, s);
        inTcpChannelEndAddSignalable(ch, s);
    },
                     [&](PB_SIGNALABLE *s) {
                         inTcpChannelActiveDelSignalable(ch, s);
                         inTcpChannelEndDelSignalable(ch, s);
                     },
                     [&] { return inTcpChannelActive(ch) || inTcpChannelEnd(ch); }, ms) &&
           inTcpChannelActive(ch);
}

// One bounded wait for receive readiness or the end.
inline void waitReadable(IN_TCP_CHANNEL *ch, int ms = 200)
{
    pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
    pb::Ref<PB_ALERTABLE> alertable(pbAlertableCreateWithBarrier(barrier.get()));
    pb::Ref<PB_SIGNALABLE> signalable(pbSignalableCreateWithBarrier(barrier.get()));
    inTcpChannelReceiveAddAlertable(ch, alertable.get());
    inTcpChannelEndAddSignalable(ch, signalable.get());
    pbBarrierPassTimed(barrier.get(), ms);
    inTcpChannelReceiveDelAlertable(ch, alertable.get());
    inTcpChannelEndDelSignalable(ch, signalable.get());
}

// Receives until want bytes came, the channel ended or the bound passed.
inline std::string receiveAll(IN_TCP_CHANNEL *ch, size_t want, int ms = 8000)
{
    std::string got;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    char buf[65536];
    while (got.size() < want && Clock::now() < deadline) {
        const PB_INT n = inTcpChannelReceiveBytes(ch, buf, sizeof buf);
        if (n > 0) {
            got.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (inTcpChannelEnd(ch))
            break;
        waitReadable(ch);
    }
    return got;
}

// The channel's own stream, or the first child of that name below it.
inline PB_INT streamOf(IN_TCP_CHANNEL *ch, const char *childName)
{
    return intest::streamBelow(ch, inTcpChannelTraceCompleteAnchor, childName);
}

inline int openDescriptors()
{
    int n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

// The descriptor of this process's socket with that local and remote address, or -1.
inline int findSocket(IN_TCP_ADDRESS *local, IN_TCP_ADDRESS *remote)
{
    const std::string want = textOf(local) + " " + textOf(remote);
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_storage a{}, b{};
        socklen_t la = sizeof a, lb = sizeof b;
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&a), &la) != 0 || getpeername(fd, reinterpret_cast<sockaddr *>(&b), &lb) != 0)
            continue;
        if ((a.ss_family != AF_INET && a.ss_family != AF_INET6) || a.ss_family != b.ss_family)
            continue;
        pb::Ref<IN_TCP_ADDRESS> x, y;
        if (!in___TcpAddressTryConvertFromSockaddr(&x, reinterpret_cast<sockaddr *>(&a), la) ||
            !in___TcpAddressTryConvertFromSockaddr(&y, reinterpret_cast<sockaddr *>(&b), lb))
            continue;
        if (textOf(x.get()) + " " + textOf(y.get()) == want)
            return fd;
    }
    return -1;
}

// A listening socket in the peer namespace on address:port.
inline int peerListen(const std::string &address, int port, bool v6 = false)
{
    const int fd = rig::socketIn("peer", v6 ? AF_INET6 : AF_INET, SOCK_STREAM);
    if (fd < 0)
        return -1;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_storage sa{};
    const socklen_t len = intest::sockaddrFor(address, port, v6, &sa);
    if (bind(fd, reinterpret_cast<sockaddr *>(&sa), len) != 0 || listen(fd, 512) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A blocking connect from the peer namespace (bounded by a send/receive time-out).
inline int peerConnect(const std::string &address, int port, bool v6 = false)
{
    const int fd = rig::socketIn("peer", v6 ? AF_INET6 : AF_INET, SOCK_STREAM);
    if (fd < 0)
        return -1;
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_storage sa{};
    const socklen_t len = intest::sockaddrFor(address, port, v6, &sa);
    if (connect(fd, reinterpret_cast<sockaddr *>(&sa), len) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// accept() bounded by poll.
inline int acceptWithin(int listenFd, int ms = 5000)
{
    pollfd p{listenFd, POLLIN, 0};
    if (poll(&p, 1, ms) != 1)
        return -1;
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
        timeval tv{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    return fd;
}

class Net : public ::testing::Test {
protected:
    void SetUp() override
    {
        RIG_REQUIRE_NETNS();
        trMemorySetKeepFreedStreams(PB_TRUE);
        intest::addPeerVeth("tcp0", "tcp0p");
    }

    // A stack on the given local address, up and with that address when it returns.
    pb::Ref<IN_STACK> makeStack(const std::string &address = "192.0.2.1",
                                const std::function<void(IN_TCP_OPTIONS **)> &tcp = {})
    {
        if (!tcp)
            return intest::stackOn(address);
        return intest::stackOn(address, [&](IN_OPTIONS **options) {
            pb::Ref<IN_TCP_OPTIONS> t(inOptionsTcpOptions(*options));
            tcp(&t);
            inOptionsSetTcpOptions(options, t.get());
        });
    }

    pb::Ref<IN_TCP_CHANNEL> connect(IN_STACK *stack, const std::string &remote, PB_INT port, PB_INT flags = 0,
                                    PB_INT localPort = IN_TCP_PORT_INVALID)
    {
        return pb::Ref<IN_TCP_CHANNEL>(
            inTcpChannelTryCreate(stack, nullptr, nullptr, nullptr, localPort, tcpAddr(remote, port).get(), flags, nullptr));
    }
};

} // namespace tcptest

#endif
