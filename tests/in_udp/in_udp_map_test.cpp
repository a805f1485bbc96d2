// UDP channels with a map stack: the map stack's peer wraps the socket peer of a plain channel and
// of both channels of an RTP/RTCP pair, the channel reports the wrapper's mapped address, and a map
// stack that has no peer or refuses to wrap makes creation fail.
#include "in_udp_test_support.hpp"

#include <atomic>

#include "in/map/in_map_stack.h"
#include "in/map/in_map_stack_backend.h"

namespace {

using namespace udptest;

struct TestBackendStack {
    PB___OBJ_HEADER header;
};
PB_SORT_DEFINE(testSortUdpBackend, nullptr, "TEST_UDP_MAP_BACKEND", nullptr, nullptr, nullptr);

std::atomic<int> wraps{0};
std::atomic<bool> refuse{false};

IN_UDP_CHANNEL_PEER *inner(PB_OBJ *closure) { return reinterpret_cast<IN_UDP_CHANNEL_PEER *>(closure); }

// The wrapper: everything goes to the socket peer, the mapped address is public.
void wHalt(PB_OBJ *) {}
void wAnchor(PB_OBJ *c, TR_ANCHOR *a) { inUdpChannelPeerTraceCompleteAnchor(inner(c), a); }
void wConfiguration(PB_OBJ *c, IN_STACK **s, IN_UDP_ADDRESS **l, PB_INT *f) { inUdpChannelPeerConfiguration(inner(c), s, l, f); }
PB_BOOL wError(PB_OBJ *c) { return inUdpChannelPeerError(inner(c)); }
void wErrorAdd(PB_OBJ *c, PB_SIGNALABLE *s) { inUdpChannelPeerErrorAddSignalable(inner(c), s); }
void wErrorDel(PB_OBJ *c, PB_SIGNALABLE *s) { inUdpChannelPeerErrorDelSignalable(inner(c), s); }
PB_BOOL wMapped(PB_OBJ *) { return PB_TRUE; }
void wMappedAdd(PB_OBJ *, PB_SIGNALABLE *s) { pb___SignalableSignal(s); }
void wMappedDel(PB_OBJ *, PB_SIGNALABLE *) {}
IN_UDP_ADDRESS *wMappedLocal(PB_OBJ *c)
{
    pb::Ref<IN_UDP_ADDRESS> local;
    inUdpChannelPeerConfiguration(inner(c), nullptr, &local, nullptr);
    return inUdpAddressCreate(addr("203.0.113.9").get(), inUdpAddressPort(local.get()));
}
void wSend(PB_OBJ *c, IN_UDP_ADDRESS *r, const void *b, PB_INT n) { inUdpChannelPeerSendBytes(inner(c), r, b, n); }
PB_BOOL wReceive(PB_OBJ *c, IN_UDP_ADDRESS **r, void *b, PB_INT m, PB_INT *n) { return inUdpChannelPeerReceiveBytes(inner(c), r, b, m, n); }
void wReceiveAdd(PB_OBJ *c, PB_ALERTABLE *a) { inUdpChannelPeerReceiveAddAlertable(inner(c), a); }
void wReceiveDel(PB_OBJ *c, PB_ALERTABLE *a) { inUdpChannelPeerReceiveDelAlertable(inner(c), a); }

IN_UDP_CHANNEL_PEER *wrapUdp(PB_OBJ *, IN_UDP_CHANNEL_PEER *peer, TR_ANCHOR *)
{
    if (refuse)
        return nullptr;
    wraps.fetch_add(1);
    return inUdpChannelPeerCreate(reinterpret_cast<PB_OBJ *>(peer), wHalt, wAnchor, wConfiguration, wError, wErrorAdd,
                                  wErrorDel, wMapped, wMappedAdd, wMappedDel, wMappedLocal, wSend, wReceive, wReceiveAdd,
                                  wReceiveDel);
}
void anchorFunc(PB_OBJ *, TR_ANCHOR *) {}
IN_TCP_CHANNEL_PEER *wrapTcp(PB_OBJ *, IN_TCP_CHANNEL_PEER *, TR_ANCHOR *) { return nullptr; }
IN_TCP_CHANNEL_LISTENER_PEER *wrapListener(PB_OBJ *, IN_TCP_CHANNEL_LISTENER_PEER *, TR_ANCHOR *) { return nullptr; }
IN_MAP_STACK_PEER *createPeer(PB_OBJ *, PB_OBJ *backendStack)
{
    return inMapStackPeerCreate(backendStack, anchorFunc, wrapTcp, wrapListener, wrapUdp);
}

class UdpMap : public Net {
protected:
    pb::Ref<IN_MAP_STACK> mapStack(bool withBackend)
    {
        pb::Ref<IN_MAP_OPTIONS> o(inMapOptionsCreate());
        if (withBackend) {
            backend_.reset(static_cast<PB_OBJ *>(pb___ObjCreate(sizeof(TestBackendStack), &testSortUdpBackend)));
            inMapOptionsSetBackendStack(&o, backend_.get());
        }
        return pb::Ref<IN_MAP_STACK>(inMapStackCreate(o.get(), nullptr));
    }
    pb::Ref<IN_MAP_STACK_BACKEND> registration_{inMapStackBackendCreate(&testSortUdpBackend, createPeer, nullptr)};
    pb::Ref<PB_OBJ> backend_;
};

TEST_F(UdpMap, TheMapStacksPeerWrapsPlainAndPairedChannels)
{
    pb::Ref<IN_STACK> stack = makeStack();
    pb::Ref<IN_MAP_STACK> map = mapStack(true);
    pb::Ref<IN_UDP_CHANNEL> ch(inUdpChannelTryCreate(stack.get(), nullptr, map.get(), nullptr, IN_UDP_PORT_INVALID, 0, nullptr));
    ASSERT_TRUE(ch);
    EXPECT_EQ(wraps.load(), 1);
    EXPECT_TRUE(inUdpChannelHasMapStack(ch.get()));
    const PB_INT port = localPort(ch.get());
    EXPECT_EQ(textOf(pb::Ref<IN_UDP_ADDRESS>(inUdpChannelMappedLocalAddress(ch.get())).get()),
              "203.0.113.9:" + std::to_string(port));
    EXPECT_EQ(textOf(pb::Ref<IN_UDP_ADDRESS>(inUdpChannelLocalAddress(ch.get())).get()), "192.0.2.1:" + std::to_string(port));
    // Datagrams pass through the wrapper both ways.
    const int pfd = peerSocket("192.0.2.2", 6800);
    ASSERT_GE(pfd, 0);
    inUdpChannelSendBytes(ch.get(), udpAddr("192.0.2.2", 6800).get(), "wrapped", 7);
    EXPECT_EQ(recvWithin(pfd), "wrapped");
    ASSERT_TRUE(sendTo(pfd, "back", pb::Ref<IN_UDP_ADDRESS>(inUdpChannelLocalAddress(ch.get())).get()));
    pb::Ref<IN_UDP_PACKET> got = receiveWithin(ch.get());
    ASSERT_TRUE(got);
    EXPECT_EQ(payloadOf(got.get()), "back");
    close(pfd);

    pb::Ref<IN_UDP_CHANNEL> rtp, rtcp;
    ASSERT_TRUE(inUdpChannelTryCreateRtpRtcp(&rtp, &rtcp, stack.get(), nullptr, map.get(), nullptr, 0, nullptr));
    EXPECT_EQ(wraps.load(), 3);
    EXPECT_EQ(textOf(pb::Ref<IN_UDP_ADDRESS>(inUdpChannelMappedLocalAddress(rtcp.get())).get()),
              "203.0.113.9:" + std::to_string(localPort(rtp.get()) + 1));
}

TEST_F(UdpMap, AMapStackWithoutPeerOrThatRefusesMakesCreationFail)
{
    pb::Ref<IN_STACK> stack = makeStack();
    {
        pb::Ref<IN_MAP_STACK> none = mapStack(false);
        EXPECT_FALSE(pb::Ref<IN_UDP_CHANNEL>(inUdpChannelTryCreate(stack.get(), nullptr, none.get(), nullptr, -1, 0, nullptr)));
        EXPECT_TRUE(newestHas("IN_UDP_CHANNEL", "[in___UdpChannelTryCreate()] inMapStackPeer(): null"));
    }
    refuse = true;
    pb::Ref<IN_MAP_STACK> map = mapStack(true);
    EXPECT_FALSE(pb::Ref<IN_UDP_CHANNEL>(inUdpChannelTryCreate(stack.get(), nullptr, map.get(), nullptr, 39100, 0, nullptr)));
    EXPECT_TRUE(newestHas("IN_UDP_CHANNEL", "[in___UdpChannelTryCreate()] inMapStackPeerTryWrapUdpChannelPeer(): null"));
    // The refused channel's socket was closed with it: the port is free.
    refuse = false;
    pb::Ref<IN_UDP_CHANNEL> again(inUdpChannelTryCreate(stack.get(), nullptr, nullptr, nullptr, 39100, 0, nullptr));
    EXPECT_TRUE(again);
    pb::Ref<IN_UDP_CHANNEL> rtp, rtcp;
    refuse = true;
    EXPECT_FALSE(inUdpChannelTryCreateRtpRtcp(&rtp, &rtcp, stack.get(), nullptr, map.get(), nullptr, 0, nullptr));
    EXPECT_FALSE(rtp);
    EXPECT_FALSE(rtcp);
    EXPECT_TRUE(newestHas("inUdpChannelTryCreateRtpRtcp()", "[inUdpChannelTryCreateRtpRtcp()] in___UdpChannelTryCreate(): false"));
}

} // namespace
