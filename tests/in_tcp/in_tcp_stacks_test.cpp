// What channels and listeners take from the other stacks: the filter (refused remotes never connect
// or reach the caller), the QoS stack's marking on the wire (IPv4 and IPv6, the SYN included) and a
// link-local IPv6 stack address with its scope.
#include "in_tcp_test_support.hpp"

#include <vector>

#include "in/filter/in_filter.h"
#include "in/filter/in_filter_options.h"
#include "in/qos/in_qos_options.h"
#include "in/qos/in_qos_stack.h"
#include "in/tcp/in_tcp_channel_listener.h"

namespace {

using namespace tcptest;

class TcpStacks : public Net {};

// A filter without entries refuses every remote.
pb::Ref<IN_FILTER> refuseAll()
{
    pb::Ref<IN_FILTER_OPTIONS> options(inFilterOptionsCreate());
    return pb::Ref<IN_FILTER>(inFilterCreate(options.get(), nullptr));
}

TEST_F(TcpStacks, FilteredRemoteIsNeitherConnectedNorProposed)
{
    pb::Ref<IN_STACK> stack = makeStack();
    pb::Ref<IN_FILTER> filter = refuseAll();
    const int lfd = peerListen("192.0.2.2", 5020);
    ASSERT_GE(lfd, 0);
    EXPECT_FALSE(pb::Ref<IN_TCP_CHANNEL>(inTcpChannelTryCreate(stack.get(), nullptr, nullptr, filter.get(), IN_TCP_PORT_INVALID,
                                                               tcpAddr("192.0.2.2", 5020).get(), 0, nullptr)));
    const PB_INT id = trMemoryFindStreamCstr("IN_TCP_CHANNEL", -1);
    EXPECT_TRUE(trMemoryStreamHasTextCstr(id, "[inTcpChannelTryCreate()] inFilterCheckTcpAddress(): false", -1));
    EXPECT_EQ(text(pb::Ref<PB_STRING>(trMemoryStreamPropertyCstr(id, "inFilteredTcpAddress", -1)).get()), "192.0.2.2:5020");
    EXPECT_EQ(acceptWithin(lfd, 200), -1);
    close(lfd);

    pb::Ref<IN_TCP_CHANNEL_LISTENER> l(inTcpChannelListenerTryCreate(stack.get(), nullptr, nullptr, filter.get(), 6010, 0, nullptr));
    ASSERT_TRUE(l);
    const int c = peerConnect("192.0.2.1", 6010);
    ASSERT_GE(c, 0);
    // The accepted connection is closed without a proposal: the peer reads the end.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    char buf[4];
    ssize_t n = -1;
    while (Clock::now() < deadline) {
        EXPECT_FALSE(pb::Ref<IN_TCP_CHANNEL_PROPOSAL>(inTcpChannelListenerListen(l.get())));
        pollfd p{c, POLLIN, 0};
        if (poll(&p, 1, 100) == 1) {
            n = recv(c, buf, sizeof buf, 0);
            break;
        }
    }
    EXPECT_LE(n, 0);
    EXPECT_TRUE(newestHas("IN_TCP_CHANNEL_PROPOSAL", "[in___TcpChannelProposalTryCreateWithPeer()] inFilterCheckTcpAddress(): false"));
    close(c);
}

TEST_F(TcpStacks, QosMarkingShowsOnTheWireFromTheSynOn)
{
    pb::Ref<IN_QOS_OPTIONS> qo(inQosOptionsCreate());
    inQosOptionsSetLayer3Tos(&qo, 0xb8); // DSCP 46
    pb::Ref<IN_QOS_STACK> qos(inQosStackCreate(qo.get(), nullptr));
    for (const bool v6 : {false, true}) {
        SCOPED_TRACE(v6 ? "IPv6" : "IPv4");
        const std::string local = v6 ? "2001:db8::1" : "192.0.2.1";
        const std::string remote = v6 ? "2001:db8::2" : "192.0.2.2";
        pb::Ref<IN_STACK> stack = makeStack(local);
        const int lfd = peerListen(remote, 5021, v6);
        ASSERT_GE(lfd, 0);
        rig::Capture capture("peer", "tcp0p", "tcp dst port 5021", {"tcp.flags.syn", v6 ? "ipv6.tclass.dscp" : "ip.dsfield.dscp"});
        ASSERT_TRUE(capture.started());
        pb::Ref<IN_TCP_CHANNEL> ch(inTcpChannelTryCreate(stack.get(), qos.get(), nullptr, nullptr, IN_TCP_PORT_INVALID,
                                                         tcpAddr(remote, 5021).get(), 0, nullptr));
        ASSERT_TRUE(ch);
        const int pfd = acceptWithin(lfd);
        ASSERT_GE(pfd, 0);
        ASSERT_TRUE(waitActive(ch.get()));
        ASSERT_EQ(inTcpChannelSendBytes(ch.get(), "marked", 6), 6);
        const std::vector<std::string> lines = capture.stop(3);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0].substr(0, 1) == "1" || lines[0].rfind("True", 0) == 0, true) << lines[0];
        for (const auto &line : lines)
            EXPECT_EQ(line.substr(line.find(',') + 1), "46") << line;
        close(pfd);
        close(lfd);
    }
}

TEST_F(TcpStacks, LinkLocalStackConnectsThroughItsInterface)
{
    rig::addAddress("tcp0", "fe80::1/64");
    rig::addAddress("tcp0p", "fe80::2/64", "peer");
    in___NwInterfacesPollNow();
    pb::Ref<IN_STACK> stack = makeStack("fe80::1");
    // The peer listens on any address: link-local needs no scope on its side.
    const int lfd = peerListen("::", 5022, true);
    ASSERT_GE(lfd, 0);
    pb::Ref<IN_TCP_CHANNEL> ch = connect(stack.get(), "fe80::2", 5022);
    ASSERT_TRUE(ch);
    const int pfd = acceptWithin(lfd);
    ASSERT_GE(pfd, 0);
    ASSERT_TRUE(waitActive(ch.get()));
    ASSERT_EQ(send(pfd, "ll", 2, 0), 2);
    EXPECT_EQ(receiveAll(ch.get(), 2), "ll");
    pb::Ref<IN_TCP_CHANNEL_LISTENER> l(inTcpChannelListenerTryCreate(stack.get(), nullptr, nullptr, nullptr, 6011, 0, nullptr));
    EXPECT_TRUE(l);
    close(pfd);
    close(lfd);
}

} // namespace
