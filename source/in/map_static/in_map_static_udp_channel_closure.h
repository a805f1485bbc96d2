/* The static mapping wrapper of a UDP channel peer: forwards sending and receiving to the wrapped
 * (inner) peer and adds the mapped state and the mapped local address, computed once by a static map
 * for the channel's local address. A mapping that fails, or an error of the inner peer, is the
 * wrapper's error. */
#ifndef IN_MAP_STATIC_UDP_CHANNEL_CLOSURE_H
#define IN_MAP_STATIC_UDP_CHANNEL_CLOSURE_H

#include "in/map_static/in_map_static_stack.h"
#include "in/udp/in_udp_channel_peer.h"

PB_EXTERN_C_BEGIN

/* stack and peer must be present; the anchor (may be null) is completed with the wrapper's trace
 * stream. Never null. */
PB_EXPORT IN_UDP_CHANNEL_PEER *in___MapStaticTryWrapUdpChannelPeer(IN_MAP_STATIC_STACK *staticStack,
                                                                   IN_UDP_CHANNEL_PEER *udpChannelPeer,
                                                                   TR_ANCHOR *optionalAnchor);

PB_EXTERN_C_END

#endif
