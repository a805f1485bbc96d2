#include "in/tcp/in_tcp_channel_listener_peer.h"

#include "in/in_module.h"

struct IN_TCP_CHANNEL_LISTENER_PEER {
    PB___OBJ_HEADER header;
    PB_OBJ *closure;
    IN_TCP_CHANNEL_LISTENER_PEER_HALT_FUNC halt;
    IN_TCP_CHANNEL_LISTENER_PEER_TRACE_COMPLETE_ANCHOR_FUNC traceCompleteAnchor;
    IN_TCP_CHANNEL_LISTENER_PEER_CONFIGURATION_FUNC configuration;
    IN_TCP_CHANNEL_LISTENER_PEER_STATE_FUNC error;
    IN_TCP_CHANNEL_LISTENER_PEER_SIGNALABLE_FUNC errorAdd, errorDel;
    IN_TCP_CHANNEL_LISTENER_PEER_STATE_FUNC mapped;
    IN_TCP_CHANNEL_LISTENER_PEER_SIGNALABLE_FUNC mappedAdd, mappedDel;
    IN_TCP_CHANNEL_LISTENER_PEER_MAPPED_LOCAL_ADDRESS_FUNC mappedLocalAddress;
    IN_TCP_CHANNEL_LISTENER_PEER_LISTEN_FUNC listen;
    IN_TCP_CHANNEL_LISTENER_PEER_ALERTABLE_FUNC listenAdd, listenDel;
};

namespace {

void peerFree(PB_OBJ *obj)
{
    auto *peer = reinterpret_cast<IN_TCP_CHANNEL_LISTENER_PEER *>(obj);
    peer->halt(peer->closure);
    pbObjClear(&peer->closure);
}

IN_TCP_CHANNEL_LISTENER_PEER *checked(IN_TCP_CHANNEL_LISTENER_PEER *p)
{
    PB_ASSERT(p);
    return p;
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_TCP_CHANNEL_LISTENER_PEER, &in___module, "IN_TCP_CHANNEL_LISTENER_PEER", peerFree, nullptr,
               nullptr);
PB_TYPE_DEFINE(inTcpChannelListenerPeer, IN_TCP_CHANNEL_LISTENER_PEER, in___sort_IN_TCP_CHANNEL_LISTENER_PEER)

IN_TCP_CHANNEL_LISTENER_PEER *inTcpChannelListenerPeerCreate(
    PB_OBJ *closure, IN_TCP_CHANNEL_LISTENER_PEER_HALT_FUNC haltFunc,
    IN_TCP_CHANNEL_LISTENER_PEER_TRACE_COMPLETE_ANCHOR_FUNC traceCompleteAnchorFunc,
    IN_TCP_CHANNEL_LISTENER_PEER_CONFIGURATION_FUNC configurationFunc, IN_TCP_CHANNEL_LISTENER_PEER_STATE_FUNC errorFunc,
    IN_TCP_CHANNEL_LISTENER_PEER_SIGNALABLE_FUNC errorAddSignalableFunc,
    IN_TCP_CHANNEL_LISTENER_PEER_SIGNALABLE_FUNC errorDelSignalableFunc, IN_TCP_CHANNEL_LISTENER_PEER_STATE_FUNC mappedFunc,
    IN_TCP_CHANNEL_LISTENER_PEER_SIGNALABLE_FUNC mappedAddSignalableFunc,
    IN_TCP_CHANNEL_LISTENER_PEER_SIGNALABLE_FUNC mappedDelSignalableFunc,
    IN_TCP_CHANNEL_LISTENER_PEER_MAPPED_LOCAL_ADDRESS_FUNC mappedLocalAddressFunc,
    IN_TCP_CHANNEL_LISTENER_PEER_LISTEN_FUNC listenFunc, IN_TCP_CHANNEL_LISTENER_PEER_ALERTABLE_FUNC listenAddAlertableFunc,
    IN_TCP_CHANNEL_LISTENER_PEER_ALERTABLE_FUNC listenDelAlertableFunc)
{
    PB_ASSERT(haltFunc);
    PB_ASSERT(traceCompleteAnchorFunc);
    PB_ASSERT(configurationFunc);
    PB_ASSERT(errorFunc);
    PB_ASSERT(errorAddSignalableFunc);
    PB_ASSERT(errorDelSignalableFunc);
    PB_ASSERT(mappedFunc);
    PB_ASSERT(mappedAddSignalableFunc);
    PB_ASSERT(mappedDelSignalableFunc);
    PB_ASSERT(mappedLocalAddressFunc);
    PB_ASSERT(listenFunc);
    PB_ASSERT(listenAddAlertableFunc);
    PB_ASSERT(listenDelAlertableFunc);
    auto *p = static_cast<IN_TCP_CHANNEL_LISTENER_PEER *>(
        pb___ObjCreate(sizeof(IN_TCP_CHANNEL_LISTENER_PEER), &in___sort_IN_TCP_CHANNEL_LISTENER_PEER));
    pbObjRetain(closure);
    p->closure = closure;
    p->halt = haltFunc;
    p->traceCompleteAnchor = traceCompleteAnchorFunc;
    p->configuration = configurationFunc;
    p->error = errorFunc;
    p->errorAdd = errorAddSignalableFunc;
    p->errorDel = errorDelSignalableFunc;
    p->mapped = mappedFunc;
    p->mappedAdd = mappedAddSignalableFunc;
    p->mappedDel = mappedDelSignalableFunc;
    p->mappedLocalAddress = mappedLocalAddressFunc;
    p->listen = listenFunc;
    p->listenAdd = listenAddAlertableFunc;
    p->listenDel = listenDelAlertableFunc;
    return p;
}

void inTcpChannelListenerPeerTraceCompleteAnchor(IN_TCP_CHANNEL_LISTENER_PEER *peer, TR_ANCHOR *anchor)
{
    PB_ASSERT(anchor);
    checked(peer)->traceCompleteAnchor(peer->closure, anchor);
}
void inTcpChannelListenerPeerConfiguration(IN_TCP_CHANNEL_LISTENER_PEER *peer, IN_STACK **stack,
                                           IN_TCP_ADDRESS **localAddress, PB_INT *flags)
{
    checked(peer)->configuration(peer->closure, stack, localAddress, flags);
}
PB_BOOL inTcpChannelListenerPeerError(IN_TCP_CHANNEL_LISTENER_PEER *peer) { return checked(peer)->error(peer->closure); }
void inTcpChannelListenerPeerErrorAddSignalable(IN_TCP_CHANNEL_LISTENER_PEER *peer, PB_SIGNALABLE *s) { checked(peer)->errorAdd(peer->closure, s); }
void inTcpChannelListenerPeerErrorDelSignalable(IN_TCP_CHANNEL_LISTENER_PEER *peer, PB_SIGNALABLE *s) { checked(peer)->errorDel(peer->closure, s); }
PB_BOOL inTcpChannelListenerPeerMapped(IN_TCP_CHANNEL_LISTENER_PEER *peer) { return checked(peer)->mapped(peer->closure); }
void inTcpChannelListenerPeerMappedAddSignalable(IN_TCP_CHANNEL_LISTENER_PEER *peer, PB_SIGNALABLE *s) { checked(peer)->mappedAdd(peer->closure, s); }
void inTcpChannelListenerPeerMappedDelSignalable(IN_TCP_CHANNEL_LISTENER_PEER *peer, PB_SIGNALABLE *s) { checked(peer)->mappedDel(peer->closure, s); }
IN_TCP_ADDRESS *inTcpChannelListenerPeerMappedLocalAddress(IN_TCP_CHANNEL_LISTENER_PEER *peer) { return checked(peer)->mappedLocalAddress(peer->closure); }
IN_TCP_CHANNEL_PROPOSAL_PEER *inTcpChannelListenerPeerListen(IN_TCP_CHANNEL_LISTENER_PEER *peer) { return checked(peer)->listen(peer->closure); }
void inTcpChannelListenerPeerListenAddAlertable(IN_TCP_CHANNEL_LISTENER_PEER *peer, PB_ALERTABLE *a) { checked(peer)->listenAdd(peer->closure, a); }
void inTcpChannelListenerPeerListenDelAlertable(IN_TCP_CHANNEL_LISTENER_PEER *peer, PB_ALERTABLE *a) { checked(peer)->listenDel(peer->closure, a); }
