// Listeners and proposals: ports given, taken from a range or left to the system; RTP/RTCP pairs;
// proposals accepted, dropped, accepted twice and after the stack went down; the pause while accept
// finds no descriptors.
#include "in_tcp_test_support.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <vector>

#include "in/tcp/in_tcp_channel_listener.h"
#include "in/tcp/in_tcp_channel_unix.h"
#include "in/tcp/in_tcp_port_range.h"

namespace {

using namespace tcptest;

class TcpListener : public Net {
protected:
    pb::Ref<IN_TCP_CHANNEL_LISTENER> listen(IN_STACK *stack, PB_INT port = IN_TCP_PORT_INVALID)
    {
        return pb::Ref<IN_TCP_CHANNEL_LISTENER>(inTcpChannelListenerTryCreate(stack, nullptr, nullptr, nullptr, port, 0, nullptr));
    }

    // The next proposal within the bound, waiting on the listen alertable.
    pb::Ref<IN_TCP_CHANNEL_PROPOSAL> next(IN_TCP_CHANNEL_LISTENER *l, int ms = 5000)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            pb::Ref<IN_TCP_CHANNEL_PROPOSAL> p(inTcpChannelListenerListen(l));
            if (p || Clock::now() >= deadline)
                return p;
            pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
            pb::Ref<PB_ALERTABLE> alertable(pbAlertableCreateWithBarrier(barrier.get()));
            inTcpChannelListenerListenAddAlertable(l, alertable.get());
            pbBarrierPassTimed(barrier.get(), 200);
            inTcpChannelListenerListenDelAlertable(l, alertable.get());
        }
    }

    static PB_INT portOf(IN_TCP_CHANNEL_LISTENER *l)
    {
        pb::Ref<IN_TCP_ADDRESS> a(inTcpChannelListenerLocalAddress(l));
        return inTcpAddressPort(a.get());
    }
};

TEST_F(TcpListener, PortGivenTakenFromARangeOrPickedBySystem)
{
    {
        pb::Ref<IN_STACK> stack = makeStack();
        pb::Ref<IN_TCP_CHANNEL_LISTENER> l = listen(stack.get(), 6000);
        ASSERT_TRUE(l);
        EXPECT_EQ(portOf(l.get()), 6000);
        pb::Ref<IN_TCP_CHANNEL_LISTENER> any = listen(stack.get());
        ASSERT_TRUE(any);
        EXPECT_NE(portOf(any.get()), 6000);
        EXPECT_TRUE(inTcpChannelListenerMapped(l.get()));
        EXPECT_FALSE(inTcpChannelListenerError(l.get()));
    }
    pb::Ref<IN_STACK> ranged = makeStack("192.0.2.1", [](IN_TCP_OPTIONS **t) {
        pb::Ref<IN_TCP_PORT_RANGE> r(inTcpPortRangeCreate(10000, 2));
        inTcpOptionsSetPortRange(t, r.get());
    });
    pb::Ref<IN_TCP_CHANNEL_LISTENER> a = listen(ranged.get());
    pb::Ref<IN_TCP_CHANNEL_LISTENER> b = listen(ranged.get());
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(portOf(a.get()) + portOf(b.get()), 10000 + 10001);
    EXPECT_FALSE(listen(ranged.get()));
    EXPECT_TRUE(newestHas("IN___TCP_CHANNEL_LISTENER_UNIX",
                          "[in___TcpChannelListenerUnixClosureTryCreateSocketAndListen()] bind(): -1, portRange: 10000-10001"));
}

TEST_F(TcpListener, RtpRtcpPairsAreEvenAndTheOddPortAbove)
{
    pb::Ref<IN_STACK> stack = makeStack();
    std::vector<pb::Ref<IN_TCP_CHANNEL_LISTENER>> keep;
    for (int i = 0; i < 8; ++i) {
        pb::Ref<IN_TCP_CHANNEL_LISTENER> rtp, rtcp;
        ASSERT_TRUE(inTcpChannelListenerTryCreateRtpRtcp(&rtp, &rtcp, stack.get(), nullptr, nullptr, nullptr, 0, nullptr));
        EXPECT_EQ(portOf(rtp.get()) % 2, 0);
        EXPECT_EQ(portOf(rtcp.get()), portOf(rtp.get()) + 1);
        keep.push_back(rtp);
        keep.push_back(rtcp);
    }
    // Inside a range of four ports starting odd only 20002/20003 pair up.
    pb::Ref<IN_STACK> ranged = makeStack("192.0.2.1", [](IN_TCP_OPTIONS **t) {
        pb::Ref<IN_TCP_PORT_RANGE> r(inTcpPortRangeCreate(20001, 4));
        inTcpOptionsSetPortRange(t, r.get());
    });
    pb::Ref<IN_TCP_CHANNEL_LISTENER> rtp, rtcp;
    ASSERT_TRUE(inTcpChannelListenerTryCreateRtpRtcp(&rtp, &rtcp, ranged.get(), nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(portOf(rtp.get()), 20002);
    EXPECT_EQ(portOf(rtcp.get()), 20003);
    // The rejected first listeners were closed: their ports are free again.
    EXPECT_TRUE(listen(ranged.get(), 20001));
}

TEST_F(TcpListener, ProposalsAcceptedDroppedAndAcceptedTwice)
{
    pb::Ref<IN_STACK> stack = makeStack();
    pb::Ref<IN_TCP_CHANNEL_LISTENER> l = listen(stack.get(), 6001);
    ASSERT_TRUE(l);
    EXPECT_FALSE(inTcpChannelListenerListen(l.get()));

    const int c1 = peerConnect("192.0.2.1", 6001);
    ASSERT_GE(c1, 0);
    pb::Ref<IN_TCP_CHANNEL_PROPOSAL> p = next(l.get());
    ASSERT_TRUE(p);
    pb::Ref<IN_TCP_ADDRESS> remote(inTcpChannelProposalRemoteAddress(p.get()));
    pb::Ref<IN_ADDRESS> remoteIp(inTcpAddressAddress(remote.get()));
    EXPECT_EQ(textOf(remoteIp.get()), "192.0.2.2");
    pb::Ref<IN_TCP_CHANNEL> ch(inTcpChannelProposalAccept(p.get()));
    ASSERT_TRUE(ch);
    EXPECT_FALSE(pb::Ref<IN_TCP_CHANNEL>(inTcpChannelProposalAccept(p.get())));
    ASSERT_TRUE(waitActive(ch.get()));
    // The accepted channel shares the listener's address, counted once per channel.
    pb::Ref<IN_TCP_ADDRESS> la(inTcpChannelLocalAddress(ch.get()));
    EXPECT_EQ(textOf(la.get()), "192.0.2.1:6001");
    EXPECT_EQ(in___TcpChannelUnixLocalAddressUses(la.get()), 1);
    const std::string hello = "hello listener";
    ASSERT_EQ(send(c1, hello.data(), hello.size(), 0), static_cast<ssize_t>(hello.size()));
    EXPECT_EQ(receiveAll(ch.get(), hello.size()), hello);
    ASSERT_EQ(inTcpChannelSendBytes(ch.get(), "back", 4), 4);
    char buf[8] = {};
    EXPECT_EQ(recv(c1, buf, sizeof buf, 0), 4);

    // A second connection dropped: the peer sees the close.
    const int c2 = peerConnect("192.0.2.1", 6001);
    ASSERT_GE(c2, 0);
    pb::Ref<IN_TCP_CHANNEL_PROPOSAL> dropped = next(l.get());
    ASSERT_TRUE(dropped);
    dropped.reset();
    EXPECT_EQ(recv(c2, buf, sizeof buf, 0), 0);
    close(c2);
    close(c1);
}


// An accepted connection is established already: its channel is active before anything can end it,
// also when the peer has sent and closed before the accept.
TEST_F(TcpListener, AcceptedChannelIsActiveAtOnceEvenWhenThePeerHasClosed)
{
    pb::Ref<IN_STACK> stack = makeStack();
    pb::Ref<IN_TCP_CHANNEL_LISTENER> l = listen(stack.get(), 6005);
    ASSERT_TRUE(l);
    const int c = peerConnect("192.0.2.1", 6005);
    ASSERT_GE(c, 0);
    ASSERT_EQ(send(c, "bye", 3, 0), 3);
    close(c);
    pb::Ref<IN_TCP_CHANNEL_PROPOSAL> p = next(l.get());
    ASSERT_TRUE(p);
    pb::Ref<IN_TCP_CHANNEL> ch(inTcpChannelProposalAccept(p.get()));
    ASSERT_TRUE(ch);
    EXPECT_TRUE(inTcpChannelActive(ch.get()));
    EXPECT_EQ(receiveAll(ch.get(), 4), "bye");
    ASSERT_TRUE(waitEnd(ch.get()));
    EXPECT_FALSE(inTcpChannelError(ch.get()));
}
TEST_F(TcpListener, AcceptAfterTheStackWentDownYieldsNullAndClosesTheConnection)
{
    pb::Ref<IN_STACK> stack = makeStack();
    pb::Ref<IN_TCP_CHANNEL_LISTENER> l = listen(stack.get(), 6002);
    ASSERT_TRUE(l);
    const int c = peerConnect("192.0.2.1", 6002);
    ASSERT_GE(c, 0);
    pb::Ref<IN_TCP_CHANNEL_PROPOSAL> p = next(l.get());
    ASSERT_TRUE(p);
    rig::must("ip link set tcp0 down");
    ASSERT_TRUE(waitStack(stack.get(), [&] { return !inStackUp(stack.get()); }));
    EXPECT_FALSE(pb::Ref<IN_TCP_CHANNEL>(inTcpChannelProposalAccept(p.get())));
    EXPECT_TRUE(newestHas("IN___TCP_CHANNEL_UNIX", "[in___TcpChannelUnixTryCreate()] inStackConfiguration(), up: false"));
    // The descriptor is gone: the local socket of that connection no longer exists.
    pb::Ref<IN_TCP_ADDRESS> la(inTcpChannelProposalLocalAddress(p.get()));
    pb::Ref<IN_TCP_ADDRESS> ra(inTcpChannelProposalRemoteAddress(p.get()));
    EXPECT_EQ(findSocket(la.get(), ra.get()), -1);
    close(c);
}

TEST_F(TcpListener, AcceptWithoutDescriptorsPausesInsteadOfSpinning)
{
    pb::Ref<IN_STACK> stack = makeStack();
    pb::Ref<IN_TCP_CHANNEL_LISTENER> l = listen(stack.get(), 6003);
    ASSERT_TRUE(l);
    const int c = peerConnect("192.0.2.1", 6003);
    ASSERT_GE(c, 0);
    rlimit old{};
    getrlimit(RLIMIT_NOFILE, &old);
    // No descriptor above the highest in use now.
    int highest = 0;
    for (int fd = 0; fd < 4096; ++fd)
        if (fcntl(fd, F_GETFD) != -1)
            highest = fd;
    rlimit low = old;
    low.rlim_cur = static_cast<rlim_t>(highest + 1);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    // Fill the gaps below the limit, so that accept finds none free.
    std::vector<int> fillers;
    for (int fd; fillers.size() < 4096 && (fd = dup(0)) >= 0;)
        fillers.push_back(fd);
    EXPECT_FALSE(inTcpChannelListenerListen(l.get()));
    // While the pause runs, a registration is not alerted at once although a connection waits...
    pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
    pb::Ref<PB_ALERTABLE> alertable(pbAlertableCreateWithBarrier(barrier.get()));
    inTcpChannelListenerListenAddAlertable(l.get(), alertable.get());
    EXPECT_FALSE(pbBarrierPassTimed(barrier.get(), 40));
    // ...but after it.
    EXPECT_TRUE(pbBarrierPassTimed(barrier.get(), 3000));
    EXPECT_FALSE(inTcpChannelListenerListen(l.get()));
    for (int fd : fillers)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &old);
    pb::Ref<IN_TCP_CHANNEL_PROPOSAL> p = next(l.get());
    EXPECT_TRUE(p);
    const PB_INT id = trMemoryFindStreamCstr("IN___TCP_CHANNEL_LISTENER_UNIX", -1);
    pb::Ref<PB_VECTOR> texts(trMemoryStreamTexts(id));
    int failures = 0;
    for (PB_INT i = 0; i < pbVectorLength(texts.get()); ++i)
        failures += textOf(pbVectorPeekAt(texts.get(), i)).find("unixFileAccept(): false, error: EMFILE") != std::string::npos;
    EXPECT_EQ(failures, 1);
    close(c);
}

} // namespace
