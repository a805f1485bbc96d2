/* What a map stack hands channels: the backend stack object and four functions of its backend, which
 * link a trace anchor and wrap a channel's own peer in one that reports the mapped local address. Made
 * by backends only. */
#ifndef IN_MAP_STACK_PEER_H
#define IN_MAP_STACK_PEER_H

#include "tr/tr_anchor.h"

PB_EXTERN_C_BEGIN

/* The channel peers a backend wraps (declared with the channels). */
typedef struct IN_TCP_CHANNEL_PEER IN_TCP_CHANNEL_PEER;
typedef struct IN_TCP_CHANNEL_LISTENER_PEER IN_TCP_CHANNEL_LISTENER_PEER;
typedef struct IN_UDP_CHANNEL_PEER IN_UDP_CHANNEL_PEER;

typedef void (*IN_MAP_STACK_PEER_TRACE_COMPLETE_ANCHOR_FUNC)(PB_OBJ *backend, TR_ANCHOR *anchor);
/* A new peer of the same kind to use instead of the given one, or null when it cannot be wrapped. */
typedef IN_TCP_CHANNEL_PEER *(*IN_MAP_STACK_PEER_TRY_WRAP_TCP_CHANNEL_PEER_FUNC)(PB_OBJ *backend, IN_TCP_CHANNEL_PEER *peer,
                                                                                 TR_ANCHOR *optionalAnchor);
typedef IN_TCP_CHANNEL_LISTENER_PEER *(*IN_MAP_STACK_PEER_TRY_WRAP_TCP_CHANNEL_LISTENER_PEER_FUNC)(
    PB_OBJ *backend, IN_TCP_CHANNEL_LISTENER_PEER *peer, TR_ANCHOR *optionalAnchor);
typedef IN_UDP_CHANNEL_PEER *(*IN_MAP_STACK_PEER_TRY_WRAP_UDP_CHANNEL_PEER_FUNC)(PB_OBJ *backend, IN_UDP_CHANNEL_PEER *peer,
                                                                                 TR_ANCHOR *optionalAnchor);

PB_TYPE_DECLARE(inMapStackPeer, IN_MAP_STACK_PEER);

/* Every argument must be present. */
PB_EXPORT IN_MAP_STACK_PEER *inMapStackPeerCreate(PB_OBJ *backend, IN_MAP_STACK_PEER_TRACE_COMPLETE_ANCHOR_FUNC traceCompleteAnchorFunc,
                                                  IN_MAP_STACK_PEER_TRY_WRAP_TCP_CHANNEL_PEER_FUNC tryWrapTcpChannelPeerFunc,
                                                  IN_MAP_STACK_PEER_TRY_WRAP_TCP_CHANNEL_LISTENER_PEER_FUNC tryWrapTcpChannelListenerPeerFunc,
                                                  IN_MAP_STACK_PEER_TRY_WRAP_UDP_CHANNEL_PEER_FUNC tryWrapUdpChannelPeerFunc);
PB_EXPORT PB_OBJ *inMapStackPeerBackend(IN_MAP_STACK_PEER *peer);
PB_EXPORT void inMapStackPeerTraceCompleteAnchor(IN_MAP_STACK_PEER *peer, TR_ANCHOR *anchor);
/* The channel peer must be present. */
PB_EXPORT IN_TCP_CHANNEL_PEER *inMapStackPeerTryWrapTcpChannelPeer(IN_MAP_STACK_PEER *peer, IN_TCP_CHANNEL_PEER *tcpChannelPeer,
                                                                   TR_ANCHOR *optionalAnchor);
PB_EXPORT IN_TCP_CHANNEL_LISTENER_PEER *inMapStackPeerTryWrapTcpChannelListenerPeer(IN_MAP_STACK_PEER *peer,
                                                                                    IN_TCP_CHANNEL_LISTENER_PEER *tcpChannelListenerPeer,
                                                                                    TR_ANCHOR *optionalAnchor);
PB_EXPORT IN_UDP_CHANNEL_PEER *inMapStackPeerTryWrapUdpChannelPeer(IN_MAP_STACK_PEER *peer, IN_UDP_CHANNEL_PEER *udpChannelPeer,
                                                                   TR_ANCHOR *optionalAnchor);

PB_EXTERN_C_END

#endif
