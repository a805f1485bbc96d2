/* The peer of a UDP channel: an opaque closure object and a table of 14 functions through which the
 * public channel (in_udp_channel.h) does everything socket-specific. The socket implementation
 * (in_udp_channel_unix.h) is the basic peer; a map stack may wrap one peer in another that reports
 * the mapped address. Every function gets the closure first. The peer's free calls halt once and
 * then releases the closure. */
#ifndef IN_UDP_CHANNEL_PEER_H
#define IN_UDP_CHANNEL_PEER_H

#include "in/base/in_stack.h"
#include "in/udp/in_udp_address.h"
#include "pb/pb_alertable.h"
#include "pb/pb_signalable.h"
#include "tr/tr_anchor.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inUdpChannelPeer, IN_UDP_CHANNEL_PEER);

typedef void (*IN_UDP_CHANNEL_PEER_HALT_FUNC)(PB_OBJ *closure);
typedef void (*IN_UDP_CHANNEL_PEER_TRACE_COMPLETE_ANCHOR_FUNC)(PB_OBJ *closure, TR_ANCHOR *anchor);
/* Each non-null pointer receives a new reference (the old one released) or the flags. */
typedef void (*IN_UDP_CHANNEL_PEER_CONFIGURATION_FUNC)(PB_OBJ *closure, IN_STACK **stack, IN_UDP_ADDRESS **localAddress,
                                                       PB_INT *flags);
typedef PB_BOOL (*IN_UDP_CHANNEL_PEER_ERROR_FUNC)(PB_OBJ *closure);
typedef void (*IN_UDP_CHANNEL_PEER_ERROR_ADD_SIGNALABLE_FUNC)(PB_OBJ *closure, PB_SIGNALABLE *signalable);
typedef void (*IN_UDP_CHANNEL_PEER_ERROR_DEL_SIGNALABLE_FUNC)(PB_OBJ *closure, PB_SIGNALABLE *signalable);
typedef PB_BOOL (*IN_UDP_CHANNEL_PEER_MAPPED_FUNC)(PB_OBJ *closure);
typedef void (*IN_UDP_CHANNEL_PEER_MAPPED_ADD_SIGNALABLE_FUNC)(PB_OBJ *closure, PB_SIGNALABLE *signalable);
typedef void (*IN_UDP_CHANNEL_PEER_MAPPED_DEL_SIGNALABLE_FUNC)(PB_OBJ *closure, PB_SIGNALABLE *signalable);
/* A new reference, or null while nothing is mapped. */
typedef IN_UDP_ADDRESS *(*IN_UDP_CHANNEL_PEER_MAPPED_LOCAL_ADDRESS_FUNC)(PB_OBJ *closure);
typedef void (*IN_UDP_CHANNEL_PEER_SEND_BYTES_FUNC)(PB_OBJ *closure, IN_UDP_ADDRESS *remoteAddress, const void *bytes,
                                                    PB_INT byteCount);
/* *remoteAddress is released first and gets the sender on true; *bytesReceived the count (0 on false). */
typedef PB_BOOL (*IN_UDP_CHANNEL_PEER_RECEIVE_BYTES_FUNC)(PB_OBJ *closure, IN_UDP_ADDRESS **remoteAddress, void *bytes,
                                                         PB_INT maxByteCount, PB_INT *bytesReceived);
typedef void (*IN_UDP_CHANNEL_PEER_RECEIVE_ADD_ALERTABLE_FUNC)(PB_OBJ *closure, PB_ALERTABLE *alertable);
typedef void (*IN_UDP_CHANNEL_PEER_RECEIVE_DEL_ALERTABLE_FUNC)(PB_OBJ *closure, PB_ALERTABLE *alertable);

/* closure may be null; every function must be given. */
PB_EXPORT IN_UDP_CHANNEL_PEER *inUdpChannelPeerCreate(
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
    IN_UDP_CHANNEL_PEER_RECEIVE_DEL_ALERTABLE_FUNC receiveDelAlertableFunc);

PB_EXPORT void inUdpChannelPeerTraceCompleteAnchor(IN_UDP_CHANNEL_PEER *peer, TR_ANCHOR *anchor);
PB_EXPORT void inUdpChannelPeerConfiguration(IN_UDP_CHANNEL_PEER *peer, IN_STACK **optionalStack,
                                             IN_UDP_ADDRESS **optionalLocalAddress, PB_INT *optionalFlags);
PB_EXPORT PB_BOOL inUdpChannelPeerError(IN_UDP_CHANNEL_PEER *peer);
PB_EXPORT void inUdpChannelPeerErrorAddSignalable(IN_UDP_CHANNEL_PEER *peer, PB_SIGNALABLE *signalable);
PB_EXPORT void inUdpChannelPeerErrorDelSignalable(IN_UDP_CHANNEL_PEER *peer, PB_SIGNALABLE *signalable);
PB_EXPORT PB_BOOL inUdpChannelPeerMapped(IN_UDP_CHANNEL_PEER *peer);
PB_EXPORT void inUdpChannelPeerMappedAddSignalable(IN_UDP_CHANNEL_PEER *peer, PB_SIGNALABLE *signalable);
PB_EXPORT void inUdpChannelPeerMappedDelSignalable(IN_UDP_CHANNEL_PEER *peer, PB_SIGNALABLE *signalable);
PB_EXPORT IN_UDP_ADDRESS *inUdpChannelPeerMappedLocalAddress(IN_UDP_CHANNEL_PEER *peer);
PB_EXPORT void inUdpChannelPeerSendBytes(IN_UDP_CHANNEL_PEER *peer, IN_UDP_ADDRESS *remoteAddress, const void *bytes,
                                         PB_INT byteCount);
PB_EXPORT PB_BOOL inUdpChannelPeerReceiveBytes(IN_UDP_CHANNEL_PEER *peer, IN_UDP_ADDRESS **remoteAddress, void *bytes,
                                               PB_INT maxByteCount, PB_INT *bytesReceived);
PB_EXPORT void inUdpChannelPeerReceiveAddAlertable(IN_UDP_CHANNEL_PEER *peer, PB_ALERTABLE *alertable);
PB_EXPORT void inUdpChannelPeerReceiveDelAlertable(IN_UDP_CHANNEL_PEER *peer, PB_ALERTABLE *alertable);

/* The closure, borrowed (no new reference). */
PB_EXPORT PB_OBJ *in___UdpChannelPeerClosure(IN_UDP_CHANNEL_PEER *peer);

PB_EXTERN_C_END

#endif
