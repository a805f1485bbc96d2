/* The static mapping wrapper of a TCP listener peer: forwards listening to the wrapped (inner) peer
 * and adds the mapped state and the mapped local address, computed once by a static map for the
 * listener's local address. A mapping that fails, or an error of the inner peer, is the wrapper's
 * error. */
#ifndef IN_MAP_STATIC_TCP_CHANNEL_LISTENER_CLOSURE_H
#define IN_MAP_STATIC_TCP_CHANNEL_LISTENER_CLOSURE_H

#include "in/map_static/in_map_static_stack.h"
#include "in/tcp/in_tcp_channel_listener_peer.h"

PB_EXTERN_C_BEGIN

/* stack and peer must be present; the anchor (may be null) is completed with the wrapper's trace
 * stream. Never null. */
PB_EXPORT IN_TCP_CHANNEL_LISTENER_PEER *in___MapStaticTryWrapTcpChannelListenerPeer(
    IN_MAP_STATIC_STACK *staticStack, IN_TCP_CHANNEL_LISTENER_PEER *tcpChannelListenerPeer, TR_ANCHOR *optionalAnchor);

PB_EXTERN_C_END

#endif
