#include "in/udp/in_udp_mcast_peer.h"

#include "in/in_module.h"

struct IN_UDP_MCAST_PEER {
    PB___OBJ_HEADER header;
    PB_OBJ *closure;
    IN_UDP_MCAST_PEER_HALT_FUNC halt;
    IN_UDP_MCAST_PEER_TRACE_COMPLETE_ANCHOR_FUNC traceCompleteAnchor;
    IN_UDP_MCAST_PEER_CONFIGURATION_FUNC configuration;
    IN_UDP_MCAST_PEER_ERROR_FUNC error;
    IN_UDP_MCAST_PEER_ERROR_ADD_SIGNALABLE_FUNC errorAdd;
    IN_UDP_MCAST_PEER_ERROR_DEL_SIGNALABLE_FUNC errorDel;
    IN_UDP_MCAST_PEER_RECEIVE_BYTES_FUNC receiveBytes;
    IN_UDP_MCAST_PEER_RECEIVE_ADD_ALERTABLE_FUNC receiveAdd;
    IN_UDP_MCAST_PEER_RECEIVE_DEL_ALERTABLE_FUNC receiveDel;
};

namespace {

void peerFree(PB_OBJ *obj)
{
    auto *peer = reinterpret_cast<IN_UDP_MCAST_PEER *>(obj);
    peer->halt(peer->closure);
    pbObjClear(&peer->closure);
}

IN_UDP_MCAST_PEER *checked(IN_UDP_MCAST_PEER *peer)
{
    PB_ASSERT(peer);
    return peer;
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_UDP_MCAST_PEER, &in___module, "IN_UDP_MCAST_PEER", peerFree, nullptr, nullptr);
PB_TYPE_DEFINE(inUdpMcastPeer, IN_UDP_MCAST_PEER, in___sort_IN_UDP_MCAST_PEER)

IN_UDP_MCAST_PEER *inUdpMcastPeerCreate(PB_OBJ *closure, IN_UDP_MCAST_PEER_HALT_FUNC haltFunc,
                                        IN_UDP_MCAST_PEER_TRACE_COMPLETE_ANCHOR_FUNC traceCompleteAnchorFunc,
                                        IN_UDP_MCAST_PEER_CONFIGURATION_FUNC configurationFunc,
                                        IN_UDP_MCAST_PEER_ERROR_FUNC errorFunc,
                                        IN_UDP_MCAST_PEER_ERROR_ADD_SIGNALABLE_FUNC errorAddSignalableFunc,
                                        IN_UDP_MCAST_PEER_ERROR_DEL_SIGNALABLE_FUNC errorDelSignalableFunc,
                                        IN_UDP_MCAST_PEER_RECEIVE_BYTES_FUNC receiveBytesFunc,
                                        IN_UDP_MCAST_PEER_RECEIVE_ADD_ALERTABLE_FUNC receiveAddAlertableFunc,
                                        IN_UDP_MCAST_PEER_RECEIVE_DEL_ALERTABLE_FUNC receiveDelAlertableFunc)
{
    PB_ASSERT(haltFunc);
    PB_ASSERT(traceCompleteAnchorFunc);
    PB_ASSERT(configurationFunc);
    PB_ASSERT(errorFunc);
    PB_ASSERT(errorAddSignalableFunc);
    PB_ASSERT(errorDelSignalableFunc);
    PB_ASSERT(receiveBytesFunc);
    PB_ASSERT(receiveAddAlertableFunc);
    PB_ASSERT(receiveDelAlertableFunc);
    auto *peer = static_cast<IN_UDP_MCAST_PEER *>(pb___ObjCreate(sizeof(IN_UDP_MCAST_PEER), &in___sort_IN_UDP_MCAST_PEER));
    pbObjRetain(closure);
    peer->closure = closure;
    peer->halt = haltFunc;
    peer->traceCompleteAnchor = traceCompleteAnchorFunc;
    peer->configuration = configurationFunc;
    peer->error = errorFunc;
    peer->errorAdd = errorAddSignalableFunc;
    peer->errorDel = errorDelSignalableFunc;
    peer->receiveBytes = receiveBytesFunc;
    peer->receiveAdd = receiveAddAlertableFunc;
    peer->receiveDel = receiveDelAlertableFunc;
    return peer;
}

void inUdpMcastPeerTraceCompleteAnchor(IN_UDP_MCAST_PEER *peer, TR_ANCHOR *anchor)
{
    PB_ASSERT(anchor);
    checked(peer)->traceCompleteAnchor(peer->closure, anchor);
}
void inUdpMcastPeerConfiguration(IN_UDP_MCAST_PEER *peer, IN_STACK **optionalStack, IN_NW_INTERFACE **optionalInterface,
                                 IN_UDP_ADDRESS **optionalAddress, PB_INT *optionalFlags)
{
    checked(peer)->configuration(peer->closure, optionalStack, optionalInterface, optionalAddress, optionalFlags);
}
PB_BOOL inUdpMcastPeerError(IN_UDP_MCAST_PEER *peer) { return checked(peer)->error(peer->closure); }
void inUdpMcastPeerErrorAddSignalable(IN_UDP_MCAST_PEER *peer, PB_SIGNALABLE *s) { checked(peer)->errorAdd(peer->closure, s); }
void inUdpMcastPeerErrorDelSignalable(IN_UDP_MCAST_PEER *peer, PB_SIGNALABLE *s) { checked(peer)->errorDel(peer->closure, s); }
PB_BOOL inUdpMcastPeerReceiveBytes(IN_UDP_MCAST_PEER *peer, IN_UDP_ADDRESS **sender, void *bytes, PB_INT maxByteCount,
                                   PB_INT *bytesReceived)
{
    PB_ASSERT(sender);
    PB_ASSERT(bytesReceived);
    PB_ASSERT(maxByteCount >= 0);
    PB_ASSERT(bytes || maxByteCount == 0);
    return checked(peer)->receiveBytes(peer->closure, sender, bytes, maxByteCount, bytesReceived);
}
void inUdpMcastPeerReceiveAddAlertable(IN_UDP_MCAST_PEER *peer, PB_ALERTABLE *a) { checked(peer)->receiveAdd(peer->closure, a); }
void inUdpMcastPeerReceiveDelAlertable(IN_UDP_MCAST_PEER *peer, PB_ALERTABLE *a) { checked(peer)->receiveDel(peer->closure, a); }
