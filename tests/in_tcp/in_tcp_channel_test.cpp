// Outgoing TCP channels against plain sockets in the peer namespace: the life of a connection (active,
// bytes both ways, end on FIN, error on RST before and after active), the blacklist, terminate while
// connecting, the port search and its live address set, system port exhaustion and socket options.
#include "in_tcp_test_support.hpp"

#include <fstream>
#include <netinet/tcp.h>
#include <thread>
#include <vector>

#include "in/tcp/in_tcp_channel_unix.h"
#include "in/tcp/in_tcp_flags.h"
#include "in/tcp/in_tcp_port_range.h"

namespace {

using namespace tcptest;

class TcpChannel : public Net {};

TEST_F(TcpChannel, ConnectsMovesBytesBothWaysAndEndsOnFin)
{
    for (const bool v6 : {false, true}) {
        SCOPED_TRACE(v6 ? "IPv6" : "IPv4");
        const std::string local = v6 ? "2001:db8::1" : "192.0.2.1";
        const std::string localText = v6 ? "2001:DB8::1" : "192.0.2.1";
        const std::string remote = v6 ? "2001:db8::2" : "192.0.2.2";
        pb::Ref<IN_STACK> stack = makeStack(local);
        const int lfd = peerListen(remote, 5001, v6);
        ASSERT_GE(lfd, 0);
        pb::Ref<IN_TCP_CHANNEL> ch = connect(stack.get(), remote, 5001, IN_TCP_FLAG_NO_DELAY);
        ASSERT_TRUE(ch);
        const int pfd = acceptWithin(lfd);
        ASSERT_GE(pfd, 0);
        ASSERT_TRUE(waitActive(ch.get()));
        EXPECT_TRUE(inTcpChannelMapped(ch.get()));

        pb::Ref<IN_TCP_ADDRESS> la(inTcpChannelLocalAddress(ch.get()));
        pb::Ref<IN_TCP_ADDRESS> ra(inTcpChannelRemoteAddress(ch.get()));
        EXPECT_EQ(textOf(ra.get()), v6 ? "[2001:DB8::2]:5001" : "192.0.2.2:5001");
        pb::Ref<IN_ADDRESS> lip(inTcpAddressAddress(la.get()));
        EXPECT_EQ(textOf(lip.get()), localText);
        EXPECT_EQ(in___TcpChannelUnixLocalAddressUses(la.get()), 1);
        const int fd = findSocket(la.get(), ra.get());
        ASSERT_GE(fd, 0);
        int nodelay = 0;
        socklen_t len = sizeof nodelay;
        getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nodelay, &len);
        EXPECT_EQ(nodelay, 1);

        // Ours to theirs: a block larger than one receive.
        std::string out(300000, '\0');
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<char>(i * 7 + 3);
        std::string theirs;
        std::thread reader([&] {
            char buf[65536];
            while (theirs.size() < out.size()) {
                const ssize_t n = recv(pfd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                theirs.append(buf, static_cast<size_t>(n));
            }
        });
        size_t sent = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (sent < out.size() && Clock::now() < deadline) {
            const PB_INT n = inTcpChannelSendBytes(ch.get(), out.data() + sent, static_cast<PB_INT>(out.size() - sent));
            sent += static_cast<size_t>(n);
            if (n == 0) {
                pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
                pb::Ref<PB_ALERTABLE> alertable(pbAlertableCreateWithBarrier(barrier.get()));
                inTcpChannelSendAddAlertable(ch.get(), alertable.get());
                pbBarrierPassTimed(barrier.get(), 200);
                inTcpChannelSendDelAlertable(ch.get(), alertable.get());
            }
        }
        reader.join();
        EXPECT_EQ(sent, out.size());
        EXPECT_TRUE(theirs == out);

        // Theirs to ours, then their FIN ends the channel without error.
        const std::string back = "reply from the peer";
        ASSERT_EQ(send(pfd, back.data(), back.size(), 0), static_cast<ssize_t>(back.size()));
        EXPECT_EQ(receiveAll(ch.get(), back.size()), back);
        // The end shows at the receive that finds the peer's FIN.
        shutdown(pfd, SHUT_WR);
        EXPECT_EQ(receiveAll(ch.get(), 1, 5000), "");
        ASSERT_TRUE(waitEnd(ch.get()));
        EXPECT_FALSE(inTcpChannelError(ch.get()));
        EXPECT_EQ(inTcpChannelSendBytes(ch.get(), "x", 1), 0);
        ch.reset();
        EXPECT_EQ(in___TcpChannelUnixLocalAddressUses(la.get()), 0);
        close(pfd);
        close(lfd);
    }
}

TEST_F(TcpChannel, ResetAfterActiveEndsWithErrorOnceWhatArrivedIsDrained)
{
    pb::Ref<IN_STACK> stack = makeStack();
    const int lfd = peerListen("192.0.2.2", 5002);
    ASSERT_GE(lfd, 0);
    pb::Ref<IN_TCP_CHANNEL> ch = connect(stack.get(), "192.0.2.2", 5002);
    ASSERT_TRUE(ch);
    const int pfd = acceptWithin(lfd);
    ASSERT_GE(pfd, 0);
    ASSERT_TRUE(waitActive(ch.get()));
    const std::string last = "last words";
    ASSERT_EQ(send(pfd, last.data(), last.size(), 0), static_cast<ssize_t>(last.size()));
    linger lg{1, 0};
    setsockopt(pfd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    // Give the bytes time to arrive before the reset: wait until the kernel shows them queued here.
    pb::Ref<IN_TCP_ADDRESS> la(inTcpChannelLocalAddress(ch.get()));
    pb::Ref<IN_TCP_ADDRESS> ra(inTcpChannelRemoteAddress(ch.get()));
    const int fd = findSocket(la.get(), ra.get());
    ASSERT_GE(fd, 0);
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    close(pfd);
    EXPECT_EQ(receiveAll(ch.get(), last.size() + 1), last);
    ASSERT_TRUE(waitEnd(ch.get()));
    EXPECT_TRUE(inTcpChannelError(ch.get()));
    EXPECT_TRUE(trMemoryStreamHasTextCstr(streamOf(ch.get(), "IN___TCP_CHANNEL_UNIX"), "unixFilePollError(): true, error:", -1) ||
                trMemoryStreamHasTextCstr(streamOf(ch.get(), "IN___TCP_CHANNEL_UNIX"), "unixFileRecv(): false", -1));
    close(lfd);
}

TEST_F(TcpChannel, RefusedConnectEndsWithErrorAndBlacklistsTheRemoteUntilTheTimeOut)
{
    pb::Ref<IN_STACK> stack = makeStack("192.0.2.1", [](IN_TCP_OPTIONS **t) {
        inTcpOptionsSetBlacklistEnabled(t, PB_TRUE);
        inTcpOptionsSetBlacklistTimeout(t, 1500);
    });
    pb::Ref<IN_TCP_ADDRESS> remote = tcpAddr("192.0.2.2", 5999); // nobody listens: RST
    {
        pb::Ref<IN_TCP_CHANNEL> ch = connect(stack.get(), "192.0.2.2", 5999);
        ASSERT_TRUE(ch);
        ASSERT_TRUE(waitEnd(ch.get()));
        EXPECT_TRUE(inTcpChannelError(ch.get()));
        EXPECT_FALSE(inTcpChannelActive(ch.get()));
        EXPECT_TRUE(trMemoryStreamHasTextCstr(streamOf(ch.get(), "IN___TCP_CHANNEL_UNIX"), "Connection refused", -1));
        EXPECT_FALSE(in___StackTcpIsBlacklisted(stack.get(), remote.get()));
    }
    EXPECT_TRUE(in___StackTcpIsBlacklisted(stack.get(), remote.get()));
    const auto blacklisted = Clock::now();
    EXPECT_FALSE(connect(stack.get(), "192.0.2.2", 5999));
    EXPECT_TRUE(newestHas("IN_TCP_CHANNEL", "[inTcpChannelTryCreate()] in___StackTcpIsBlacklisted(): true"));
    ASSERT_TRUE(waitStack(stack.get(), [&] { return !in___StackTcpIsBlacklisted(stack.get(), remote.get()); }, 8000));
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - blacklisted).count(), 1000);
    pb::Ref<IN_TCP_CHANNEL> again = connect(stack.get(), "192.0.2.2", 5999);
    EXPECT_TRUE(again);
}

// A caller that reads or writes while the connect fails takes the error out of the socket; the end
// must still name it, whichever side sees it first.
TEST_F(TcpChannel, RefusedConnectNamesTheReasonWhileTheCallerKeepsReadingOrWriting)
{
    pb::Ref<IN_STACK> stack = makeStack();
    for (int round = 0; round < 40; ++round) {
        pb::Ref<IN_TCP_CHANNEL> ch = connect(stack.get(), "192.0.2.2", 5998);
        ASSERT_TRUE(ch);
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        char b = 'x';
        while (!inTcpChannelEnd(ch.get()) && Clock::now() < deadline) {
            if (round % 2)
                inTcpChannelSendBytes(ch.get(), &b, 1);
            else
                inTcpChannelReceiveBytes(ch.get(), &b, 1);
        }
        ASSERT_TRUE(inTcpChannelEnd(ch.get()));
        EXPECT_TRUE(inTcpChannelError(ch.get()));
        const PB_INT id = streamOf(ch.get(), "IN___TCP_CHANNEL_UNIX");
        std::string lines;
        pb::Ref<PB_VECTOR> texts(trMemoryStreamTexts(id));
        for (PB_INT i = 0; i < pbVectorLength(texts.get()); ++i)
            lines += textOf(pbVectorPeekAt(texts.get(), i)) + "\n";
        EXPECT_TRUE(trMemoryStreamHasTextCstr(id, "Connection refused", -1)) << "round " << round << "\n" << lines;
    }
}

TEST_F(TcpChannel, ActiveThenFailedIsNotBlacklisted)
{
    pb::Ref<IN_STACK> stack = makeStack("192.0.2.1", [](IN_TCP_OPTIONS **t) { inTcpOptionsSetBlacklistEnabled(t, PB_TRUE); });
    const int lfd = peerListen("192.0.2.2", 5003);
    ASSERT_GE(lfd, 0);
    {
        pb::Ref<IN_TCP_CHANNEL> ch = connect(stack.get(), "192.0.2.2", 5003);
        ASSERT_TRUE(ch);
        const int pfd = acceptWithin(lfd);
        ASSERT_GE(pfd, 0);
        ASSERT_TRUE(waitActive(ch.get()));
        linger lg{1, 0};
        setsockopt(pfd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
        close(pfd);
        ASSERT_TRUE(waitEnd(ch.get()));
        EXPECT_TRUE(inTcpChannelError(ch.get()));
    }
    EXPECT_FALSE(in___StackTcpIsBlacklisted(stack.get(), tcpAddr("192.0.2.2", 5003).get()));
    close(lfd);
}

TEST_F(TcpChannel, TerminateWhileConnectingEndsWithoutErrorAndBlacklistsNothing)
{
    pb::Ref<IN_STACK> stack = makeStack("192.0.2.1", [](IN_TCP_OPTIONS **t) { inTcpOptionsSetBlacklistEnabled(t, PB_TRUE); });
    // A neighbour that never answers: the connect stays pending.
    pb::Ref<IN_TCP_ADDRESS> remote = tcpAddr("192.0.2.77", 5004);
    {
        pb::Ref<IN_TCP_CHANNEL> ch = connect(stack.get(), "192.0.2.77", 5004);
        ASSERT_TRUE(ch);
        EXPECT_FALSE(waitEnd(ch.get(), 300));
        EXPECT_FALSE(inTcpChannelActive(ch.get()));
        inTcpChannelTerminate(ch.get());
        ASSERT_TRUE(waitEnd(ch.get()));
        EXPECT_FALSE(inTcpChannelError(ch.get()));
        EXPECT_FALSE(inTcpChannelActive(ch.get()));
    }
    EXPECT_FALSE(in___StackTcpIsBlacklisted(stack.get(), remote.get()));
}

TEST_F(TcpChannel, PortRangeHeldByLiveChannelsIsExhaustedWithoutASocket)
{
    pb::Ref<IN_STACK> stack = makeStack("192.0.2.1", [](IN_TCP_OPTIONS **t) {
        pb::Ref<IN_TCP_PORT_RANGE> r(inTcpPortRangeCreate(40000, 10));
        inTcpOptionsSetPortRange(t, r.get());
    });
    const int lfd = peerListen("192.0.2.2", 5005);
    ASSERT_GE(lfd, 0);
    std::vector<pb::Ref<IN_TCP_CHANNEL>> live;
    std::vector<PB_INT> ports;
    for (int i = 0; i < 10; ++i) {
        live.push_back(connect(stack.get(), "192.0.2.2", 5005));
        ASSERT_TRUE(live.back());
        pb::Ref<IN_TCP_ADDRESS> la(inTcpChannelLocalAddress(live.back().get()));
        ports.push_back(inTcpAddressPort(la.get()));
    }
    std::sort(ports.begin(), ports.end());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ports[i], 40000 + i);
    const int before = openDescriptors();
    EXPECT_FALSE(connect(stack.get(), "192.0.2.2", 5005));
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_TRUE(newestHas("IN___TCP_CHANNEL_UNIX", "[in___TcpChannelUnixClosureTrySetupOutgoing()] port range exhausted (40000-40009)"));
    // A port freed by one channel is found again (towards another remote port: the old connection's
    // four-tuple lingers in the kernel).
    const int other = peerListen("192.0.2.2", 5015);
    ASSERT_GE(other, 0);
    pb::Ref<IN_TCP_ADDRESS> freed(inTcpChannelLocalAddress(live[3].get()));
    live[3].reset();
    pb::Ref<IN_TCP_CHANNEL> next = connect(stack.get(), "192.0.2.2", 5015);
    ASSERT_TRUE(next);
    pb::Ref<IN_TCP_ADDRESS> la(inTcpChannelLocalAddress(next.get()));
    EXPECT_EQ(inTcpAddressPort(la.get()), inTcpAddressPort(freed.get()));
    close(other);
    close(lfd);
}

TEST_F(TcpChannel, ClippedRangeTriesEachPortOnce)
{
    // 65530 + 100 - 1 runs past 65535: the six ports up to 65535 are the range.
    pb::Ref<IN_STACK> stack = makeStack("192.0.2.1", [](IN_TCP_OPTIONS **t) {
        pb::Ref<IN_TCP_PORT_RANGE> r(inTcpPortRangeCreate(65530, 100));
        inTcpOptionsSetPortRange(t, r.get());
    });
    const int lfd = peerListen("192.0.2.2", 5012);
    ASSERT_GE(lfd, 0);
    std::vector<pb::Ref<IN_TCP_CHANNEL>> live;
    for (int i = 0; i < 6; ++i) {
        live.push_back(connect(stack.get(), "192.0.2.2", 5012));
        ASSERT_TRUE(live.back()) << i;
    }
    EXPECT_FALSE(connect(stack.get(), "192.0.2.2", 5012));
    EXPECT_TRUE(newestHas("IN___TCP_CHANNEL_UNIX", "port range exhausted (65530-65535)"));
    close(lfd);
}

TEST_F(TcpChannel, ExplicitPortSharedWithAnAcceptedSideStaysCountedPerChannel)
{
    // Two channels on one explicit local port towards two remote ports: the address is entered twice,
    // and freeing one leaves it counted for the other.
    pb::Ref<IN_STACK> stack = makeStack();
    const int l1 = peerListen("192.0.2.2", 5006), l2 = peerListen("192.0.2.2", 5007);
    ASSERT_GE(l1, 0);
    ASSERT_GE(l2, 0);
    pb::Ref<IN_TCP_CHANNEL> a = connect(stack.get(), "192.0.2.2", 5006, 0, 41000);
    pb::Ref<IN_TCP_CHANNEL> b = connect(stack.get(), "192.0.2.2", 5007, 0, 41000);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    pb::Ref<IN_TCP_ADDRESS> la = tcpAddr("192.0.2.1", 41000);
    EXPECT_EQ(in___TcpChannelUnixLocalAddressUses(la.get()), 2);
    a.reset();
    EXPECT_EQ(in___TcpChannelUnixLocalAddressUses(la.get()), 1);
    b.reset();
    EXPECT_EQ(in___TcpChannelUnixLocalAddressUses(la.get()), 0);
    close(l1);
    close(l2);
}

TEST_F(TcpChannel, SystemPortExhaustionFailsTheConnect)
{
    {
        std::ofstream f("/proc/sys/net/ipv4/ip_local_port_range");
        f << "42000 42001";
    }
    pb::Ref<IN_STACK> stack = makeStack();
    const int lfd = peerListen("192.0.2.2", 5008);
    ASSERT_GE(lfd, 0);
    pb::Ref<IN_TCP_CHANNEL> a = connect(stack.get(), "192.0.2.2", 5008);
    pb::Ref<IN_TCP_CHANNEL> b = connect(stack.get(), "192.0.2.2", 5008);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_FALSE(connect(stack.get(), "192.0.2.2", 5008));
    EXPECT_TRUE(newestHas("IN___TCP_CHANNEL_UNIX", "[in___TcpChannelUnixClosureTryConnectSocket()] connect(): -1, error:"));
    close(lfd);
}

TEST_F(TcpChannel, KeepAliveSecondsAreReadBack)
{
    const struct {
        PB_INT ms;
        int seconds;
    } cases[] = {{500, 1}, {90500, 91}, {50000000, 32767}};
    const int lfd = peerListen("192.0.2.2", 5009);
    ASSERT_GE(lfd, 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ms);
        pb::Ref<IN_STACK> stack = makeStack("192.0.2.1", [&](IN_TCP_OPTIONS **t) {
            inTcpOptionsSetKeepAliveEnabled(t, PB_TRUE);
            inTcpOptionsSetKeepAliveTime(t, c.ms);
        });
        pb::Ref<IN_TCP_CHANNEL> ch = connect(stack.get(), "192.0.2.2", 5009);
        ASSERT_TRUE(ch);
        pb::Ref<IN_TCP_ADDRESS> la(inTcpChannelLocalAddress(ch.get()));
        pb::Ref<IN_TCP_ADDRESS> ra(inTcpChannelRemoteAddress(ch.get()));
        const int fd = findSocket(la.get(), ra.get());
        ASSERT_GE(fd, 0);
        int on = 0, idle = 0, interval = 0;
        socklen_t len = sizeof on;
        getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &len);
        getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &len);
        getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &len);
        EXPECT_EQ(on, 1);
        EXPECT_EQ(idle, c.seconds);
        EXPECT_EQ(interval, c.seconds);
    }
    close(lfd);
}

TEST_F(TcpChannel, StackWithoutItsAddressFailsWithTheConfigurationText)
{
    pb::Ref<IN_OPTIONS> options(inOptionsCreate());
    inOptionsSetAddress(&options, addr("198.51.100.9").get()); // on no interface
    pb::Ref<IN_STACK> stack(inStackCreate(options.get(), nullptr));
    EXPECT_FALSE(connect(stack.get(), "192.0.2.2", 5010));
    EXPECT_TRUE(newestHas("IN___TCP_CHANNEL_UNIX", "[in___TcpChannelUnixTryCreate()] inStackConfiguration(), up: false"));
    EXPECT_TRUE(newestHas("IN_TCP_CHANNEL", "[inTcpChannelTryCreate()] in___TcpChannelUnixTryCreate(): null"));
}

TEST_F(TcpChannel, ReceiveIntoAFreshBufferTakesWhatWaits)
{
    pb::Ref<IN_STACK> stack = makeStack();
    const int lfd = peerListen("192.0.2.2", 5011);
    ASSERT_GE(lfd, 0);
    pb::Ref<IN_TCP_CHANNEL> ch = connect(stack.get(), "192.0.2.2", 5011);
    ASSERT_TRUE(ch);
    const int pfd = acceptWithin(lfd);
    ASSERT_GE(pfd, 0);
    ASSERT_TRUE(waitActive(ch.get()));
    const std::string msg = "waiting bytes";
    ASSERT_EQ(send(pfd, msg.data(), msg.size(), 0), static_cast<ssize_t>(msg.size()));
    pb::Ref<PB_BUFFER> buffer(pbBufferCreate());
    EXPECT_EQ(inTcpChannelReceive(ch.get(), &buffer, 0), 0);
    std::string got;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (got.size() < msg.size() && Clock::now() < deadline) {
        pb::Ref<PB_BUFFER> fresh(pbBufferCreate());
        if (inTcpChannelReceive(ch.get(), &fresh, -1) > 0)
            got.append(reinterpret_cast<const char *>(pbBufferBacking(fresh.get())), static_cast<size_t>(pbBufferLength(fresh.get())));
        else
            waitReadable(ch.get());
    }
    EXPECT_EQ(got, msg);
    close(pfd);
    close(lfd);
}

} // namespace
