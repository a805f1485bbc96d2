/* The peer of a TCP listener: a closure and 13 functions, each called with the closure first. The
 * peer's free calls halt and then releases the closure. */
#ifndef IN_TCP_CHANNEL_LISTENER_PEER_H
#define IN_TCP_CHANNEL_LISTENER_PEER_H

#include "in/tcp/in_tcp_channel_peer.h"
#include "in/tcp/in_tcp_channel_proposal_peer.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inTcpChannelListenerPeer, IN_TCP_CHANNEL_LISTENER_PEER);

typedef void (*IN_TCP_CHANNEL_LISTENER_PEER_HALT_FUNC)(PB_OBJ *closure);
typedef void (*IN_TCP_CHANNEL_LISTENER_PEER_TRACE_COMPLETE_ANCHOR_FUNC)(PB_OBJ *closure, TR_ANCHOR *anchor);
typedef void (*IN_TCP_CHANNEL_LISTENER_PEER_CONFIGURATION_FUNC)(PB_OBJ *closure, IN_STACK **stack,
                                                                IN_TCP_ADDRESS **localAddress, PB_INT *flags);
typedef PB_BOOL (*IN_TCP_CHANNEL_LISTENER_PEER_STATE_FUNC)(PB_OBJ *closure);
typedef void (*IN_TCP_CHANNEL_LISTENER_PEER_SIGNALABLE_FUNC)(PB_OBJ *closure, PB_SIGNALABLE *signalable);
typedef IN_TCP_ADDRESS *(*IN_TCP_CHANNEL_LISTENER_PEER_MAPPED_LOCAL_ADDRESS_FUNC)(PB_OBJ *closure);
/* A new proposal peer for one accepted connection, or null when none waits. */
typedef IN_TCP_CHANNEL_PROPOSAL_PEER *(*IN_TCP_CHANNEL_LISTENER_PEER_LISTEN_FUNC)(PB_OBJ *closure);
typedef void (*IN_TCP_CHANNEL_LISTENER_PEER_ALERTABLE_FUNC)(PB_OBJ *closure, PB_ALERTABLE *alertable);

PB_EXPORT IN_TCP_CHANNEL_LISTENER_PEER *inTcpChannelListenerPeerCreate(
    PB_OBJ *closure, IN_TCP_CHANNEL_LISTENER_PEER_HALT_FUNC haltFunc,
    IN_TCP_CHANNEL_LISTENER_PEER_TRACE_COMPLETE_ANCHOR_FUNC traceCompleteAnchorFunc,
    IN_TCP_CHANNEL_LISTENER_PEER_CONFIGURATION_FUNC configurationFunc, IN_TCP_CHANNEL_LISTENER_PEER_STATE_FUNC errorFunc,
    IN_TCP_CHANNEL_LISTENER_PEER_SIGNALABLE_FUNC errorAddSignalableFunc,
    IN_TCP_CHANNEL_LISTENER_PEER_SIGNALABLE_FUNC errorDelSignalableFunc, IN_TCP_CHANNEL_LISTENER_PEER_STATE_FUNC mappedFunc,
    IN_TCP_CHANNEL_LISTENER_PEER_SIGNALABLE_FUNC mappedAddSignalableFunc,
    IN_TCP_CHANNEL_LISTENER_PEER_SIGNALABLE_FUNC mappedDelSignalableFunc,
    IN_TCP_CHANNEL_LISTENER_PEER_MAPPED_LOCAL_ADDRESS_FUNC mappedLocalAddressFunc,
    IN_TCP_CHANNEL_LISTENER_PEER_LISTEN_FUNC listenFunc, IN_TCP_CHANNEL_LISTENER_PEER_ALERTABLE_FUNC listenAddAlertableFunc,
    IN_TCP_CHANNEL_LISTENER_PEER_ALERTABLE_FUNC listenDelAlertableFunc);

PB_EXPORT void inTcpChannelListenerPeerTraceCompleteAnchor(IN_TCP_CHANNEL_LISTENER_PEER *peer, TR_ANCHOR *anchor);
PB_EXPORT void inTcpChannelListenerPeerConfiguration(IN_TCP_CHANNEL_LISTENER_PEER *peer, IN_STACK **stack,
                                                     IN_TCP_ADDRESS **localAddress, PB_INT *flags);
PB_EXPORT PB_BOOL inTcpChannelListenerPeerError(IN_TCP_CHANNEL_LISTENER_PEER *peer);
PB_EXPORT void inTcpChannelListenerPeerErrorAddSignalable(IN_TCP_CHANNEL_LISTENER_PEER *peer, PB_SIGNALABLE *signalable);
PB_EXPORT void inTcpChannelListenerPeerErrorDelSignalable(IN_TCP_CHANNEL_LISTENER_PEER *peer, PB_SIGNALABLE *signalable);
PB_EXPORT PB_BOOL inTcpChannelListenerPeerMapped(IN_TCP_CHANNEL_LISTENER_PEER *peer);
PB_EXPORT void inTcpChannelListenerPeerMappedAddSignalable(IN_TCP_CHANNEL_LISTENER_PEER *peer, PB_SIGNALABLE *signalable);
PB_EXPORT void inTcpChannelListenerPeerMappedDelSignalable(IN_TCP_CHANNEL_LISTENER_PEER *peer, PB_SIGNALABLE *signalable);
PB_EXPORT IN_TCP_ADDRESS *inTcpChannelListenerPeerMappedLocalAddress(IN_TCP_CHANNEL_LISTENER_PEER *peer);
PB_EXPORT IN_TCP_CHANNEL_PROPOSAL_PEER *inTcpChannelListenerPeerListen(IN_TCP_CHANNEL_LISTENER_PEER *peer);
PB_EXPORT void inTcpChannelListenerPeerListenAddAlertable(IN_TCP_CHANNEL_LISTENER_PEER *peer, PB_ALERTABLE *alertable);
PB_EXPORT void inTcpChannelListenerPeerListenDelAlertable(IN_TCP_CHANNEL_LISTENER_PEER *peer, PB_ALERTABLE *alertable);

PB_EXTERN_C_END

#endif
