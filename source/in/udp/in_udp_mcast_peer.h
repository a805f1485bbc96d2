/* The peer of a UDP multicast receiver: an opaque closure and a table of nine functions through
 * which the public receiver (in_udp_mcast.h) works; the socket implementation is in
 * in_udp_mcast_unix.h. Every function gets the closure first; the peer's free calls halt once and
 * then releases the closure. */
#ifndef IN_UDP_MCAST_PEER_H
#define IN_UDP_MCAST_PEER_H

#include "in/base/in_stack.h"
#include "in/nw/in_nw_interface.h"
#include "in/udp/in_udp_address.h"
#include "pb/pb_alertable.h"
#include "pb/pb_signalable.h"
#include "tr/tr_anchor.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inUdpMcastPeer, IN_UDP_MCAST_PEER);

typedef void (*IN_UDP_MCAST_PEER_HALT_FUNC)(PB_OBJ *closure);
typedef void (*IN_UDP_MCAST_PEER_TRACE_COMPLETE_ANCHOR_FUNC)(PB_OBJ *closure, TR_ANCHOR *anchor);
/* Each non-null pointer receives a new reference (the old one released) or the flags. */
typedef void (*IN_UDP_MCAST_PEER_CONFIGURATION_FUNC)(PB_OBJ *closure, IN_STACK **stack, IN_NW_INTERFACE **interface,
                                                     IN_UDP_ADDRESS **address, PB_INT *flags);
typedef PB_BOOL (*IN_UDP_MCAST_PEER_ERROR_FUNC)(PB_OBJ *closure);
typedef void (*IN_UDP_MCAST_PEER_ERROR_ADD_SIGNALABLE_FUNC)(PB_OBJ *closure, PB_SIGNALABLE *signalable);
typedef void (*IN_UDP_MCAST_PEER_ERROR_DEL_SIGNALABLE_FUNC)(PB_OBJ *closure, PB_SIGNALABLE *signalable);
typedef PB_BOOL (*IN_UDP_MCAST_PEER_RECEIVE_BYTES_FUNC)(PB_OBJ *closure, IN_UDP_ADDRESS **sender, void *bytes,
                                                       PB_INT maxByteCount, PB_INT *bytesReceived);
typedef void (*IN_UDP_MCAST_PEER_RECEIVE_ADD_ALERTABLE_FUNC)(PB_OBJ *closure, PB_ALERTABLE *alertable);
typedef void (*IN_UDP_MCAST_PEER_RECEIVE_DEL_ALERTABLE_FUNC)(PB_OBJ *closure, PB_ALERTABLE *alertable);

/* closure may be null; every function must be given. */
PB_EXPORT IN_UDP_MCAST_PEER *inUdpMcastPeerCreate(PB_OBJ *closure, IN_UDP_MCAST_PEER_HALT_FUNC haltFunc,
                                                  IN_UDP_MCAST_PEER_TRACE_COMPLETE_ANCHOR_FUNC traceCompleteAnchorFunc,
                                                  IN_UDP_MCAST_PEER_CONFIGURATION_FUNC configurationFunc,
                                                  IN_UDP_MCAST_PEER_ERROR_FUNC errorFunc,
                                                  IN_UDP_MCAST_PEER_ERROR_ADD_SIGNALABLE_FUNC errorAddSignalableFunc,
                                                  IN_UDP_MCAST_PEER_ERROR_DEL_SIGNALABLE_FUNC errorDelSignalableFunc,
                                                  IN_UDP_MCAST_PEER_RECEIVE_BYTES_FUNC receiveBytesFunc,
                                                  IN_UDP_MCAST_PEER_RECEIVE_ADD_ALERTABLE_FUNC receiveAddAlertableFunc,
                                                  IN_UDP_MCAST_PEER_RECEIVE_DEL_ALERTABLE_FUNC receiveDelAlertableFunc);

PB_EXPORT void inUdpMcastPeerTraceCompleteAnchor(IN_UDP_MCAST_PEER *peer, TR_ANCHOR *anchor);
PB_EXPORT void inUdpMcastPeerConfiguration(IN_UDP_MCAST_PEER *peer, IN_STACK **optionalStack,
                                           IN_NW_INTERFACE **optionalInterface, IN_UDP_ADDRESS **optionalAddress,
                                           PB_INT *optionalFlags);
PB_EXPORT PB_BOOL inUdpMcastPeerError(IN_UDP_MCAST_PEER *peer);
PB_EXPORT void inUdpMcastPeerErrorAddSignalable(IN_UDP_MCAST_PEER *peer, PB_SIGNALABLE *signalable);
PB_EXPORT void inUdpMcastPeerErrorDelSignalable(IN_UDP_MCAST_PEER *peer, PB_SIGNALABLE *signalable);
PB_EXPORT PB_BOOL inUdpMcastPeerReceiveBytes(IN_UDP_MCAST_PEER *peer, IN_UDP_ADDRESS **sender, void *bytes,
                                             PB_INT maxByteCount, PB_INT *bytesReceived);
PB_EXPORT void inUdpMcastPeerReceiveAddAlertable(IN_UDP_MCAST_PEER *peer, PB_ALERTABLE *alertable);
PB_EXPORT void inUdpMcastPeerReceiveDelAlertable(IN_UDP_MCAST_PEER *peer, PB_ALERTABLE *alertable);

PB_EXTERN_C_END

#endif
