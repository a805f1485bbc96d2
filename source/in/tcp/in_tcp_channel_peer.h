/* The peer of a TCP channel: an opaque closure object and a table of 23 functions through which the
 * public channel (in_tcp_channel.h) does everything connection-specific. The socket implementation
 * (in_tcp_channel_unix.h) is the basic peer; a map stack may wrap one peer in another. Every function
 * gets the closure first. The peer's free calls halt once and then releases the closure. */
#ifndef IN_TCP_CHANNEL_PEER_H
#define IN_TCP_CHANNEL_PEER_H

#include "in/base/in_stack.h"
#include "in/tcp/in_tcp_address.h"
#include "pb/pb_alertable.h"
#include "pb/pb_signalable.h"
#include "tr/tr_anchor.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inTcpChannelPeer, IN_TCP_CHANNEL_PEER);

typedef void (*IN_TCP_CHANNEL_PEER_HALT_FUNC)(PB_OBJ *closure);
typedef void (*IN_TCP_CHANNEL_PEER_TRACE_COMPLETE_ANCHOR_FUNC)(PB_OBJ *closure, TR_ANCHOR *anchor);
/* Each non-null pointer receives a new reference (the old one released) or the flags. */
typedef void (*IN_TCP_CHANNEL_PEER_CONFIGURATION_FUNC)(PB_OBJ *closure, IN_STACK **stack, IN_TCP_ADDRESS **localAddress,
                                                       IN_TCP_ADDRESS **remoteAddress, PB_INT *flags);
typedef PB_BOOL (*IN_TCP_CHANNEL_PEER_STATE_FUNC)(PB_OBJ *closure);
typedef void (*IN_TCP_CHANNEL_PEER_SIGNALABLE_FUNC)(PB_OBJ *closure, PB_SIGNALABLE *signalable);
typedef IN_TCP_ADDRESS *(*IN_TCP_CHANNEL_PEER_MAPPED_LOCAL_ADDRESS_FUNC)(PB_OBJ *closure);
typedef PB_INT (*IN_TCP_CHANNEL_PEER_SEND_BYTES_FUNC)(PB_OBJ *closure, const void *bytes, PB_INT count);
typedef void (*IN_TCP_CHANNEL_PEER_ALERTABLE_FUNC)(PB_OBJ *closure, PB_ALERTABLE *alertable);
typedef PB_INT (*IN_TCP_CHANNEL_PEER_RECEIVE_BYTES_FUNC)(PB_OBJ *closure, void *buffer, PB_INT maxCount);
typedef void (*IN_TCP_CHANNEL_PEER_TERMINATE_FUNC)(PB_OBJ *closure);

/* closure may be null; every function must be given. */
PB_EXPORT IN_TCP_CHANNEL_PEER *inTcpChannelPeerCreate(
    PB_OBJ *closure, IN_TCP_CHANNEL_PEER_HALT_FUNC haltFunc,
    IN_TCP_CHANNEL_PEER_TRACE_COMPLETE_ANCHOR_FUNC traceCompleteAnchorFunc,
    IN_TCP_CHANNEL_PEER_CONFIGURATION_FUNC configurationFunc, IN_TCP_CHANNEL_PEER_STATE_FUNC endFunc,
    IN_TCP_CHANNEL_PEER_SIGNALABLE_FUNC endAddSignalableFunc, IN_TCP_CHANNEL_PEER_SIGNALABLE_FUNC endDelSignalableFunc,
    IN_TCP_CHANNEL_PEER_STATE_FUNC errorFunc, IN_TCP_CHANNEL_PEER_SIGNALABLE_FUNC errorAddSignalableFunc,
    IN_TCP_CHANNEL_PEER_SIGNALABLE_FUNC errorDelSignalableFunc, IN_TCP_CHANNEL_PEER_STATE_FUNC mappedFunc,
    IN_TCP_CHANNEL_PEER_SIGNALABLE_FUNC mappedAddSignalableFunc,
    IN_TCP_CHANNEL_PEER_SIGNALABLE_FUNC mappedDelSignalableFunc,
    IN_TCP_CHANNEL_PEER_MAPPED_LOCAL_ADDRESS_FUNC mappedLocalAddressFunc, IN_TCP_CHANNEL_PEER_STATE_FUNC activeFunc,
    IN_TCP_CHANNEL_PEER_SIGNALABLE_FUNC activeAddSignalableFunc,
    IN_TCP_CHANNEL_PEER_SIGNALABLE_FUNC activeDelSignalableFunc, IN_TCP_CHANNEL_PEER_SEND_BYTES_FUNC sendBytesFunc,
    IN_TCP_CHANNEL_PEER_ALERTABLE_FUNC sendAddAlertableFunc, IN_TCP_CHANNEL_PEER_ALERTABLE_FUNC sendDelAlertableFunc,
    IN_TCP_CHANNEL_PEER_RECEIVE_BYTES_FUNC receiveBytesFunc,
    IN_TCP_CHANNEL_PEER_ALERTABLE_FUNC receiveAddAlertableFunc,
    IN_TCP_CHANNEL_PEER_ALERTABLE_FUNC receiveDelAlertableFunc, IN_TCP_CHANNEL_PEER_TERMINATE_FUNC terminateFunc);

PB_EXPORT void inTcpChannelPeerTraceCompleteAnchor(IN_TCP_CHANNEL_PEER *peer, TR_ANCHOR *anchor);
/* The closure the peer was made with (not retained), for an implementation to recognise its own. */
PB_EXPORT PB_OBJ *in___TcpChannelPeerClosure(IN_TCP_CHANNEL_PEER *peer);
PB_EXPORT void inTcpChannelPeerConfiguration(IN_TCP_CHANNEL_PEER *peer, IN_STACK **stack, IN_TCP_ADDRESS **localAddress,
                                             IN_TCP_ADDRESS **remoteAddress, PB_INT *flags);
PB_EXPORT PB_BOOL inTcpChannelPeerEnd(IN_TCP_CHANNEL_PEER *peer);
PB_EXPORT void inTcpChannelPeerEndAddSignalable(IN_TCP_CHANNEL_PEER *peer, PB_SIGNALABLE *signalable);
PB_EXPORT void inTcpChannelPeerEndDelSignalable(IN_TCP_CHANNEL_PEER *peer, PB_SIGNALABLE *signalable);
PB_EXPORT PB_BOOL inTcpChannelPeerError(IN_TCP_CHANNEL_PEER *peer);
PB_EXPORT void inTcpChannelPeerErrorAddSignalable(IN_TCP_CHANNEL_PEER *peer, PB_SIGNALABLE *signalable);
PB_EXPORT void inTcpChannelPeerErrorDelSignalable(IN_TCP_CHANNEL_PEER *peer, PB_SIGNALABLE *signalable);
PB_EXPORT PB_BOOL inTcpChannelPeerMapped(IN_TCP_CHANNEL_PEER *peer);
PB_EXPORT void inTcpChannelPeerMappedAddSignalable(IN_TCP_CHANNEL_PEER *peer, PB_SIGNALABLE *signalable);
PB_EXPORT void inTcpChannelPeerMappedDelSignalable(IN_TCP_CHANNEL_PEER *peer, PB_SIGNALABLE *signalable);
PB_EXPORT IN_TCP_ADDRESS *inTcpChannelPeerMappedLocalAddress(IN_TCP_CHANNEL_PEER *peer);
PB_EXPORT PB_BOOL inTcpChannelPeerActive(IN_TCP_CHANNEL_PEER *peer);
PB_EXPORT void inTcpChannelPeerActiveAddSignalable(IN_TCP_CHANNEL_PEER *peer, PB_SIGNALABLE *signalable);
PB_EXPORT void inTcpChannelPeerActiveDelSignalable(IN_TCP_CHANNEL_PEER *peer, PB_SIGNALABLE *signalable);
PB_EXPORT PB_INT inTcpChannelPeerSendBytes(IN_TCP_CHANNEL_PEER *peer, const void *bytes, PB_INT count);
PB_EXPORT void inTcpChannelPeerSendAddAlertable(IN_TCP_CHANNEL_PEER *peer, PB_ALERTABLE *alertable);
PB_EXPORT void inTcpChannelPeerSendDelAlertable(IN_TCP_CHANNEL_PEER *peer, PB_ALERTABLE *alertable);
PB_EXPORT PB_INT inTcpChannelPeerReceiveBytes(IN_TCP_CHANNEL_PEER *peer, void *buffer, PB_INT maxCount);
PB_EXPORT void inTcpChannelPeerReceiveAddAlertable(IN_TCP_CHANNEL_PEER *peer, PB_ALERTABLE *alertable);
PB_EXPORT void inTcpChannelPeerReceiveDelAlertable(IN_TCP_CHANNEL_PEER *peer, PB_ALERTABLE *alertable);
PB_EXPORT void inTcpChannelPeerTerminate(IN_TCP_CHANNEL_PEER *peer);

PB_EXTERN_C_END

#endif
