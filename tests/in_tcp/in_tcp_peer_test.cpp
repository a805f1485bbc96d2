// Peers share one copy of each implementation's function set, up to a bound; past it a peer owns its
// copy. Both kinds must call their own functions and free what they own.
#include <gtest/gtest.h>

#include <atomic>
#include <utility>
#include <vector>

#include "in/tcp/in_tcp_channel_peer.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_string.h"

namespace {

std::atomic<int> gHalted{0};
std::atomic<int> gTerminated{0};

template <int N>
void haltN(PB_OBJ *) { gHalted += N + 1; }
template <int N>
PB_BOOL endN(PB_OBJ *) { return N % 2 ? PB_TRUE : PB_FALSE; }
template <int N>
PB_INT sendN(PB_OBJ *, const void *, PB_INT count) { return count * 1000 + N; }
template <int N>
void terminateN(PB_OBJ *) { gTerminated += N + 1; }

void anchorF(PB_OBJ *, TR_ANCHOR *) {}
void configurationF(PB_OBJ *, IN_STACK **, IN_TCP_ADDRESS **, IN_TCP_ADDRESS **, PB_INT *) {}
PB_BOOL stateF(PB_OBJ *) { return PB_FALSE; }
void signalableF(PB_OBJ *, PB_SIGNALABLE *) {}
IN_TCP_ADDRESS *mappedLocalF(PB_OBJ *) { return nullptr; }
void alertableF(PB_OBJ *, PB_ALERTABLE *) {}
PB_INT receiveF(PB_OBJ *, void *, PB_INT) { return 0; }

template <int N>
IN_TCP_CHANNEL_PEER *makePeer(PB_OBJ *closure)
{
    return inTcpChannelPeerCreate(closure, haltN<N>, anchorF, configurationF, endN<N>, signalableF, signalableF,
                                  stateF, signalableF, signalableF, stateF, signalableF, signalableF, mappedLocalF,
                                  stateF, signalableF, signalableF, sendN<N>, alertableF, alertableF, receiveF,
                                  alertableF, alertableF, terminateN<N>);
}

template <int... N>
std::vector<IN_TCP_CHANNEL_PEER *> makePeers(PB_OBJ *closure, std::integer_sequence<int, N...>)
{
    return {makePeer<N>(closure)...};
}

TEST(TcpChannelPeer, SharedAndOwnedFunctionSetsEachCallTheirOwn)
{
    // More distinct sets than are shared, each made twice: the second of a shared set takes the
    // same copy, the owned ones take a copy each.
    constexpr int kSets = 100;
    pb::Ref<PB_STRING> closure(pbStringCreateFromCstr("closure", -1));
    PB_OBJ *obj = reinterpret_cast<PB_OBJ *>(closure.get());
    std::vector<IN_TCP_CHANNEL_PEER *> first = makePeers(obj, std::make_integer_sequence<int, kSets>());
    std::vector<IN_TCP_CHANNEL_PEER *> second = makePeers(obj, std::make_integer_sequence<int, kSets>());
    int expected = 0;
    for (int n = 0; n < kSets; ++n) {
        for (IN_TCP_CHANNEL_PEER *peer : {first[n], second[n]}) {
            EXPECT_EQ(inTcpChannelPeerEnd(peer), n % 2 ? PB_TRUE : PB_FALSE) << n;
            EXPECT_EQ(inTcpChannelPeerSendBytes(peer, "x", 3), 3000 + n) << n;
            EXPECT_EQ(in___TcpChannelPeerClosure(peer), obj);
            inTcpChannelPeerTerminate(peer);
            expected += n + 1;
        }
    }
    EXPECT_EQ(gTerminated.load(), expected);
    gHalted = 0;
    for (int n = 0; n < kSets; ++n) {
        pbObjRelease(first[n]);
        pbObjRelease(second[n]);
    }
    EXPECT_EQ(gHalted.load(), expected);
}

} // namespace
