// Failures that only the kernel sees: an active channel with keep-alive whose peer falls silent (no
// FIN, no RST) ends with error once the probes go unanswered, and a listening socket aborted under
// the listener (`ss -K`, what an administrator does to it) reports its error to the listener.
#include "in_tcp_test_support.hpp"

#include <netinet/tcp.h>
#include <vector>

#include "in/tcp/in_tcp_channel_listener.h"

namespace {

using namespace tcptest;

class TcpKeepAlive : public Net {
protected:
    // Our side keeps the peer's link-layer address for good: with the peer silent, neighbour
    // discovery would otherwise fail first and the socket take EHOSTUNREACH instead of a time-out.
    static void pinNeighbour(const std::string &address)
    {
        std::string mac;
        ASSERT_EQ(rig::sh("ip -n peer -o link show tcp0p | sed -n 's/.*link\\/ether \\([0-9a-f:]*\\).*/\\1/p'", &mac), 0);
        while (!mac.empty() && (mac.back() == '\n' || mac.back() == ' '))
            mac.pop_back();
        ASSERT_FALSE(mac.empty());
        rig::must("ip neigh replace " + address + " lladdr " + mac + " dev tcp0 nud permanent");
    }
};

TEST_F(TcpKeepAlive, SilentPeerEndsAnActiveChannelWithTheTimeOut)
{
    // Both families at once, so the wait for the probes is paid once.
    struct Side {
        bool v6;
        std::string remote;
        int lfd = -1, pfd = -1;
        pb::Ref<IN_STACK> stack;
        pb::Ref<IN_TCP_CHANNEL> ch;
    };
    std::vector<Side> sides{{false, "192.0.2.2"}, {true, "2001:db8::2"}};
    for (Side &s : sides) {
        SCOPED_TRACE(s.remote);
        pinNeighbour(s.remote);
        s.stack = makeStack(s.v6 ? "2001:db8::1" : "192.0.2.1", [](IN_TCP_OPTIONS **t) {
            inTcpOptionsSetKeepAliveEnabled(t, PB_TRUE);
            inTcpOptionsSetKeepAliveTime(t, 1000);
        });
        s.lfd = peerListen(s.remote, 5201, s.v6);
        ASSERT_GE(s.lfd, 0);
        s.ch = connect(s.stack.get(), s.remote, 5201);
        ASSERT_TRUE(s.ch);
        s.pfd = acceptWithin(s.lfd);
        ASSERT_GE(s.pfd, 0);
        ASSERT_TRUE(waitActive(s.ch.get()));
        // Three unanswered probes instead of the system's nine keep the wait short; the idle time
        // and interval stay the stack's (1 s).
        pb::Ref<IN_TCP_ADDRESS> la(inTcpChannelLocalAddress(s.ch.get()));
        pb::Ref<IN_TCP_ADDRESS> ra(inTcpChannelRemoteAddress(s.ch.get()));
        const int fd = findSocket(la.get(), ra.get());
        ASSERT_GE(fd, 0);
        const int count = 3;
        ASSERT_EQ(setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count), 0);
    }
    // While the peer answers, probes keep an idle channel alive well past idle + count * interval.
    EXPECT_FALSE(waitEnd(sides[0].ch.get(), 5000));
    for (Side &s : sides)
        EXPECT_FALSE(inTcpChannelEnd(s.ch.get())) << s.remote;

    rig::dropOutgoing("tcp0p", "peer");
    for (Side &s : sides) {
        SCOPED_TRACE(s.remote);
        // 1 s idle + 3 probes 1 s apart, with room for a loaded machine.
        ASSERT_TRUE(waitEnd(s.ch.get(), 20000));
        EXPECT_TRUE(inTcpChannelError(s.ch.get()));
        const PB_INT id = streamOf(s.ch.get(), "IN___TCP_CHANNEL_UNIX");
        EXPECT_TRUE(trMemoryStreamHasTextCstr(id, "unixFilePollError(): true, error: ETIMEDOUT", -1));
        close(s.pfd);
        close(s.lfd);
    }
}

TEST_F(TcpKeepAlive, ListeningSocketAbortedUnderTheListenerReportsItsError)
{
    // A listening TCP socket never polls an error by itself on Linux: its address may go, its link
    // may go down, and it keeps listening. Only an abort from outside sets one (ECONNABORTED).
    pb::Ref<IN_STACK> stack = makeStack();
    pb::Ref<IN_TCP_CHANNEL_LISTENER> l(inTcpChannelListenerTryCreate(stack.get(), nullptr, nullptr, nullptr, 6201, 0, nullptr));
    ASSERT_TRUE(l);
    rig::must("ip addr del 192.0.2.1/24 dev tcp0");
    rig::must("ip link set tcp0 down");
    EXPECT_FALSE(waitUntil([&](PB_SIGNALABLE *s) { inTcpChannelListenerErrorAddSignalable(l.get(), s); },
                           [&](PB_SIGNALABLE *s) { inTcpChannelListenerErrorDelSignalable(l.get(), s); },
                           [&] { return inTcpChannelListenerError(l.get()) != 0; }, 1000));
    rig::must("ip link set tcp0 up");
    rig::addAddress("tcp0", "192.0.2.1/24");

    // A caller waits for the next connection; the abort must wake it, and listen then yields none.
    pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
    pb::Ref<PB_ALERTABLE> alertable(pbAlertableCreateWithBarrier(barrier.get()));
    EXPECT_FALSE(pb::Ref<IN_TCP_CHANNEL_PROPOSAL>(inTcpChannelListenerListen(l.get())));
    inTcpChannelListenerListenAddAlertable(l.get(), alertable.get());
    rig::must("ss -K -t state listening src 192.0.2.1:6201");
    EXPECT_TRUE(pbBarrierPassTimed(barrier.get(), 5000));
    inTcpChannelListenerListenDelAlertable(l.get(), alertable.get());
    EXPECT_TRUE(waitUntil([&](PB_SIGNALABLE *s) { inTcpChannelListenerErrorAddSignalable(l.get(), s); },
                          [&](PB_SIGNALABLE *s) { inTcpChannelListenerErrorDelSignalable(l.get(), s); },
                          [&] { return inTcpChannelListenerError(l.get()) != 0; }, 5000));
    EXPECT_FALSE(pb::Ref<IN_TCP_CHANNEL_PROPOSAL>(inTcpChannelListenerListen(l.get())));
    // The port is closed now: a connect from the peer is refused, and nothing is proposed.
    EXPECT_LT(peerConnect("192.0.2.1", 6201), 0);
    EXPECT_FALSE(pb::Ref<IN_TCP_CHANNEL_PROPOSAL>(inTcpChannelListenerListen(l.get())));
    pb::Ref<TR_STREAM> probe(trStreamCreateCstr("probe", -1));
    {
        pb::Ref<TR_ANCHOR> a(trAnchorCreate(probe.get(), 9));
        inTcpChannelListenerTraceCompleteAnchor(l.get(), a.get());
    }
    const PB_INT id = trMemoryStreamChildAt(trMemoryStreamId(probe.get()), 0);
    l.reset();
    EXPECT_TRUE(trMemoryStreamHasTextCstr(id, "[in___TcpChannelListenerFreeFunc()] error: true", -1));
}

} // namespace
