/* The static mapping wrapper of a TCP channel peer: it forwards data and control to the wrapped
 * (inner) peer and adds the mapped state and the mapped local address, computed once by a static map
 * for the inner peer's local address. A mapping that fails ends the wrapped peer with error, and from
 * its end on the wrapper moves no more bytes, so the channel does not run under a wrong public
 * address. */
#ifndef IN_MAP_STATIC_TCP_CHANNEL_CLOSURE_H
#define IN_MAP_STATIC_TCP_CHANNEL_CLOSURE_H

#include "in/map_static/in_map_static_stack.h"
#include "in/tcp/in_tcp_channel_peer.h"

PB_EXTERN_C_BEGIN

/* stack and peer must be present; the anchor (may be null) is completed with the wrapper's trace
 * stream. Never null. */
PB_EXPORT IN_TCP_CHANNEL_PEER *in___MapStaticTryWrapTcpChannelPeer(IN_MAP_STATIC_STACK *staticStack,
                                                                   IN_TCP_CHANNEL_PEER *tcpChannelPeer,
                                                                   TR_ANCHOR *optionalAnchor);

PB_EXTERN_C_END

#endif
