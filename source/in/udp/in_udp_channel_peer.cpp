#include "in/udp/in_udp_channel_peer.h"

#include "in/in_module.h"

struct IN_UDP_CHANNEL_PEER {
    PB___OBJ_HEADER header;
    PB_OBJ *closure;
    IN_UDP_CHANNEL_PEER_HALT_FUNC halt;
    IN_UDP_CHANNEL_PEER_TRACE_COMPLETE_ANCHOR_FUNC traceCompleteAnchor;
    IN_UDP_CHANNEL_PEER_CONFIGURATION_FUNC configuration;
    IN_UDP_CHANNEL_PEER_ERROR_FUNC error;
    IN_UDP_CHANNEL_PEER_ERROR_ADD_SIGNALABLE_FUNC errorAdd;
    IN_UDP_CHANNEL_PEER_ERROR_DEL_SIGNALABLE_FUNC errorDel;
    IN_UDP_CHANNEL_PEER_MAPPED_FUNC mapped;
    IN_UDP_CHANNEL_PEER_MAPPED_ADD_SIGNALABLE_FUNC mappedAdd;
    IN_UDP_CHANNEL_PEER_MAPPED_DEL_SIGNALABLE_FUNC mappedDel;
    IN_UDP_CHANNEL_PEER_MAPPED_LOCAL_ADDRESS_FUNC mappedLocalAddress;
    IN_UDP_CHANNEL_PEER_SEND_BYTES_FUNC sendBytes;
    IN_UDP_CHANNEL_PEER_RECEIVE_BYTES_FUNC receiveBytes;
    IN_UDP_CHANNEL_PEER_RECEIVE_ADD_ALERTABLE_FUNC receiveAdd;
    IN_UDP_CHANNEL_PEER_RECEIVE_DEL_ALERTABLE_FUNC receiveDel;
};

namespace {

void peerFree(PB_OBJ *obj)
{
    auto *peer = reinterpret_cast<IN_UDP_CHANNEL_PEER *>(obj);
    peer->halt(peer->closure);
    pbObjClear(&peer->closure);
}

IN_UDP_CHANNEL_PEER *checked(IN_UDP_CHANNEL_PEER *peer)
{
    PB_ASSERT(peer);
    return peer;
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_UDP_CHANNEL_PEER, &in___module, "IN_UDP_CHANNEL_PEER", peerFree, nullptr, nullptr);
PB_TYPE_DEFINE(inUdpChannelPeer, IN_UDP_CHANNEL_PEER, in___sort_IN_UDP_CHANNEL_PEER)

IN_UDP_CHANNEL_PEER *inUdpChannelPeerCreate(
    PB_OBJ *closure, IN_UDP_CHANNEL_PEER_HALT_FUNC haltFunc,
    IN_UDP_CHANNEL_PEER_TRACE_COMPLETE_ANCHOR_FUNC traceCompleteAnchorFunc,
    IN_UDP_CHANNEL_PEER_CONFIGURATION_FUNC configurationFunc, IN_UDP_CHANNEL_PEER_ERROR_FUNC errorFunc,
    IN_UDP_CHANNEL_PEER_ERROR_ADD_SIGNALABLE_FUNC errorAddSignalableFunc,
    IN_UDP_CHANNEL_PEER_ERROR_DEL_SIGNALABLE_FUNC errorDelSignalableFunc, IN_UDP_CHANNEL_PEER_MAPPED_FUNC mappedFunc,
    IN_UDP_CHANNEL_PEER_MAPPED_ADD_SIGNALABLE_FUNC mappedAddSignalableFunc,
    IN_UDP_CHANNEL_PEER_MAPPED_DEL_SIGNALABLE_FUNC mappedDelSignalableFunc,
    IN_UDP_CHANNEL_PEER_MAPPED_LOCAL_ADDRESS_FUNC mappedLocalAddressFunc,
    IN_UDP_CHANNEL_PEER_SEND_BYTES_FUNC sendBytesFunc, IN_UDP_CHANNEL_PEER_RECEIVE_BYTES_FUNC receiveBytesFunc,
    IN_UDP_CHANNEL_PEER_RECEIVE_ADD_ALERTABLE_FUNC receiveAddAlertableFunc,
    IN_UDP_CHANNEL_PEER_RECEIVE_DEL_ALERTABLE_FUNC receiveDelAlertableFunc)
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
    PB_ASSERT(sendBytesFunc);
    PB_ASSERT(receiveBytesFunc);
    PB_ASSERT(receiveAddAlertableFunc);
    PB_ASSERT(receiveDelAlertableFunc);
    auto *peer = static_cast<IN_UDP_CHANNEL_PEER *>(pb___ObjCreate(sizeof(IN_UDP_CHANNEL_PEER), &in___sort_IN_UDP_CHANNEL_PEER));
    pbObjRetain(closure);
    peer->closure = closure;
    peer->halt = haltFunc;
    peer->traceCompleteAnchor = traceCompleteAnchorFunc;
    peer->configuration = configurationFunc;
    peer->error = errorFunc;
    peer->errorAdd = errorAddSignalableFunc;
    peer->errorDel = errorDelSignalableFunc;
    peer->mapped = mappedFunc;
    peer->mappedAdd = mappedAddSignalableFunc;
    peer->mappedDel = mappedDelSignalableFunc;
    peer->mappedLocalAddress = mappedLocalAddressFunc;
    peer->sendBytes = sendBytesFunc;
    peer->receiveBytes = receiveBytesFunc;
    peer->receiveAdd = receiveAddAlertableFunc;
    peer->receiveDel = receiveDelAlertableFunc;
    return peer;
}

void inUdpChannelPeerTraceCompleteAnchor(IN_UDP_CHANNEL_PEER *peer, TR_ANCHOR *anchor)
{
    PB_ASSERT(anchor);
    checked(peer)->traceCompleteAnchor(peer->closure, anchor);
}
void inUdpChannelPeerConfiguration(IN_UDP_CHANNEL_PEER *peer, IN_STACK **optionalStack,
                                   IN_UDP_ADDRESS **optionalLocalAddress, PB_INT *optionalFlags)
{
    checked(peer)->configuration(peer->closure, optionalStack, optionalLocalAddress, optionalFlags);
}
PB_BOOL inUdpChannelPeerError(IN_UDP_CHANNEL_PEER *peer) { return checked(peer)->error(peer->closure); }
void inUdpChannelPeerErrorAddSignalable(IN_UDP_CHANNEL_PEER *peer, PB_SIGNALABLE *s) { checked(peer)->errorAdd(peer->closure, s); }
void inUdpChannelPeerErrorDelSignalable(IN_UDP_CHANNEL_PEER *peer, PB_SIGNALABLE *s) { checked(peer)->errorDel(peer->closure, s); }
PB_BOOL inUdpChannelPeerMapped(IN_UDP_CHANNEL_PEER *peer) { return checked(peer)->mapped(peer->closure); }
void inUdpChannelPeerMappedAddSignalable(IN_UDP_CHANNEL_PEER *peer, PB_SIGNALABLE *s) { checked(peer)->mappedAdd(peer->closure, s); }
void inUdpChannelPeerMappedDelSignalable(IN_UDP_CHANNEL_PEER *peer, PB_SIGNALABLE *s) { checked(peer)->mappedDel(peer->closure, s); }
IN_UDP_ADDRESS *inUdpChannelPeerMappedLocalAddress(IN_UDP_CHANNEL_PEER *peer) { return checked(peer)->mappedLocalAddress(peer->closure); }

void inUdpChannelPeerSendBytes(IN_UDP_CHANNEL_PEER *peer, IN_UDP_ADDRESS *remoteAddress, const void *bytes, PB_INT byteCount)
{
    PB_ASSERT(remoteAddress);
    PB_ASSERT(byteCount >= 0);
    PB_ASSERT(bytes || byteCount == 0);
    checked(peer)->sendBytes(peer->closure, remoteAddress, bytes, byteCount);
}

PB_BOOL inUdpChannelPeerReceiveBytes(IN_UDP_CHANNEL_PEER *peer, IN_UDP_ADDRESS **remoteAddress, void *bytes,
                                     PB_INT maxByteCount, PB_INT *bytesReceived)
{
    PB_ASSERT(remoteAddress);
    PB_ASSERT(bytesReceived);
    PB_ASSERT(maxByteCount >= 0);
    PB_ASSERT(bytes || maxByteCount == 0);
    return checked(peer)->receiveBytes(peer->closure, remoteAddress, bytes, maxByteCount, bytesReceived);
}

void inUdpChannelPeerReceiveAddAlertable(IN_UDP_CHANNEL_PEER *peer, PB_ALERTABLE *a) { checked(peer)->receiveAdd(peer->closure, a); }
void inUdpChannelPeerReceiveDelAlertable(IN_UDP_CHANNEL_PEER *peer, PB_ALERTABLE *a) { checked(peer)->receiveDel(peer->closure, a); }

PB_OBJ *in___UdpChannelPeerClosure(IN_UDP_CHANNEL_PEER *peer) { return checked(peer)->closure; }
