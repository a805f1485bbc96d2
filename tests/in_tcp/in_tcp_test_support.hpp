// The TCP tests' fixture: a veth "tcp0" to a peer namespace "peer" with 192.0.2.1/24 and 2001:db8::1/64
// here and .2 / ::2 there, a stack on the local address, plain sockets in the peer namespace, and
// bounded waits on channel signals.
#ifndef IN_TCP_TEST_SUPPORT_HPP
#define IN_TCP_TEST_SUPPORT_HPP

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <dirent.h>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "in/base/in_stack.h"
#include "in/nw/in_nw_interfaces.h"
#include "in/tcp/in_tcp_channel.h"
#include "in/tcp/in_tcp_options.h"
#include "pb/pb_barrier.h"
#include "pb/pb_mem.h"
#include "pb/pb_ref.hpp"
#include "support/netns_rig.hpp"
#include "tr/tr_memory.h"

namespace tcptest {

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

inline pb::Ref<IN_TCP_ADDRESS> tcpAddr(const std::string &a, PB_INT port)
{
    return pb::Ref<IN_TCP_ADDRESS>(inTcpAddressCreate(addr(a).get(), port));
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

inline bool waitStack(IN_STACK *stack, const std::function<bool()> &done, int ms = 8000)
{
    in___NwInterfacesPollNow();
    return waitUntil([&](PB_SIGNALABLE *s) { inStackUpdateAddSignalable(stack, s); },
                     [&](PB_SIGNALABLE *s) { inStackUpdateDelSignalable(stack, s); }, done, ms);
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

inline PB_INT streamOf(IN_TCP_CHANNEL *ch, const char *childName)
{
    // The channel's own stream, or the first child of that name below it.
    pb::Ref<TR_STREAM> s(trStreamCreateCstr("probe", -1));
    pb::Ref<TR_ANCHOR> a(trAnchorCreate(s.get(), 9));
    inTcpChannelTraceCompleteAnchor(ch, a.get());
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
    socklen_t len;
    if (v6) {
        auto *s6 = reinterpret_cast<sockaddr_in6 *>(&sa);
        s6->sin6_family = AF_INET6;
        s6->sin6_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET6, address.c_str(), &s6->sin6_addr);
        len = sizeof *s6;
    } else {
        auto *s4 = reinterpret_cast<sockaddr_in *>(&sa);
        s4->sin_family = AF_INET;
        s4->sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, address.c_str(), &s4->sin_addr);
        len = sizeof *s4;
    }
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
    socklen_t len;
    if (v6) {
        auto *s6 = reinterpret_cast<sockaddr_in6 *>(&sa);
        s6->sin6_family = AF_INET6;
        s6->sin6_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET6, address.c_str(), &s6->sin6_addr);
        len = sizeof *s6;
    } else {
        auto *s4 = reinterpret_cast<sockaddr_in *>(&sa);
        s4->sin_family = AF_INET;
        s4->sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, address.c_str(), &s4->sin_addr);
        len = sizeof *s4;
    }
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
        rig::addVeth("tcp0", "tcp0p", "peer");
        rig::addAddress("tcp0", "192.0.2.1/24");
        rig::addAddress("tcp0p", "192.0.2.2/24", "peer");
        rig::addAddress("tcp0", "2001:db8::1/64");
        rig::addAddress("tcp0p", "2001:db8::2/64", "peer");
        in___NwInterfacesPollNow();
    }

    // A stack on the given local address, up and with that address when it returns.
    pb::Ref<IN_STACK> makeStack(const std::string &address = "192.0.2.1",
                                const std::function<void(IN_TCP_OPTIONS **)> &tcp = {})
    {
        pb::Ref<IN_OPTIONS> options(inOptionsCreate());
        inOptionsSetAddress(&options, addr(address).get());
        if (tcp) {
            pb::Ref<IN_TCP_OPTIONS> t(inOptionsTcpOptions(options.get()));
            tcp(&t);
            inOptionsSetTcpOptions(&options, t.get());
        }
        pb::Ref<IN_STACK> stack(inStackCreate(options.get(), nullptr));
        const bool ready = waitStack(stack.get(), [&] { return inStackUp(stack.get()) && inStackHasAddress(stack.get()); });
        EXPECT_TRUE(ready) << "stack on " << address << " did not come up";
        return stack;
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
