#include "in/map/in_map_stack_peer.h"

#include "in/in_module.h"

struct IN_MAP_STACK_PEER {
    PB___OBJ_HEADER header;
    PB_OBJ *backend;
    IN_MAP_STACK_PEER_TRACE_COMPLETE_ANCHOR_FUNC traceCompleteAnchor;
    IN_MAP_STACK_PEER_TRY_WRAP_TCP_CHANNEL_PEER_FUNC tryWrapTcpChannelPeer;
    IN_MAP_STACK_PEER_TRY_WRAP_TCP_CHANNEL_LISTENER_PEER_FUNC tryWrapTcpChannelListenerPeer;
    IN_MAP_STACK_PEER_TRY_WRAP_UDP_CHANNEL_PEER_FUNC tryWrapUdpChannelPeer;
};

namespace {
void peerFree(PB_OBJ *o) { pbObjClear(&reinterpret_cast<IN_MAP_STACK_PEER *>(o)->backend); }
} // namespace

PB_SORT_DEFINE(in___sort_IN_MAP_STACK_PEER, &in___module, "IN_MAP_STACK_PEER", peerFree, nullptr, nullptr);
PB_TYPE_DEFINE(inMapStackPeer, IN_MAP_STACK_PEER, in___sort_IN_MAP_STACK_PEER)

IN_MAP_STACK_PEER *inMapStackPeerCreate(PB_OBJ *backend, IN_MAP_STACK_PEER_TRACE_COMPLETE_ANCHOR_FUNC traceCompleteAnchorFunc,
                                        IN_MAP_STACK_PEER_TRY_WRAP_TCP_CHANNEL_PEER_FUNC tryWrapTcpChannelPeerFunc,
                                        IN_MAP_STACK_PEER_TRY_WRAP_TCP_CHANNEL_LISTENER_PEER_FUNC tryWrapTcpChannelListenerPeerFunc,
                                        IN_MAP_STACK_PEER_TRY_WRAP_UDP_CHANNEL_PEER_FUNC tryWrapUdpChannelPeerFunc)
{
    PB_ASSERT(backend);
    PB_ASSERT(traceCompleteAnchorFunc && tryWrapTcpChannelPeerFunc && tryWrapTcpChannelListenerPeerFunc && tryWrapUdpChannelPeerFunc);
    auto *p = static_cast<IN_MAP_STACK_PEER *>(pb___ObjCreate(sizeof(IN_MAP_STACK_PEER), &in___sort_IN_MAP_STACK_PEER));
    pbObjSet(&p->backend, backend);
    p->traceCompleteAnchor = traceCompleteAnchorFunc;
    p->tryWrapTcpChannelPeer = tryWrapTcpChannelPeerFunc;
    p->tryWrapTcpChannelListenerPeer = tryWrapTcpChannelListenerPeerFunc;
    p->tryWrapUdpChannelPeer = tryWrapUdpChannelPeerFunc;
    return p;
}

PB_OBJ *inMapStackPeerBackend(IN_MAP_STACK_PEER *peer)
{
    PB_ASSERT(peer);
    pbObjRetain(peer->backend);
    return peer->backend;
}

void inMapStackPeerTraceCompleteAnchor(IN_MAP_STACK_PEER *peer, TR_ANCHOR *anchor)
{
    PB_ASSERT(peer);
    peer->traceCompleteAnchor(peer->backend, anchor);
}

IN_TCP_CHANNEL_PEER *inMapStackPeerTryWrapTcpChannelPeer(IN_MAP_STACK_PEER *peer, IN_TCP_CHANNEL_PEER *tcpChannelPeer,
                                                         TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(peer);
    PB_ASSERT(tcpChannelPeer);
    return peer->tryWrapTcpChannelPeer(peer->backend, tcpChannelPeer, optionalAnchor);
}

IN_TCP_CHANNEL_LISTENER_PEER *inMapStackPeerTryWrapTcpChannelListenerPeer(IN_MAP_STACK_PEER *peer,
                                                                          IN_TCP_CHANNEL_LISTENER_PEER *tcpChannelListenerPeer,
                                                                          TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(peer);
    PB_ASSERT(tcpChannelListenerPeer);
    return peer->tryWrapTcpChannelListenerPeer(peer->backend, tcpChannelListenerPeer, optionalAnchor);
}

IN_UDP_CHANNEL_PEER *inMapStackPeerTryWrapUdpChannelPeer(IN_MAP_STACK_PEER *peer, IN_UDP_CHANNEL_PEER *udpChannelPeer,
                                                         TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(peer);
    PB_ASSERT(udpChannelPeer);
    return peer->tryWrapUdpChannelPeer(peer->backend, udpChannelPeer, optionalAnchor);
}
