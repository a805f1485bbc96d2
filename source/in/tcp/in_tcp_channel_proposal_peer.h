/* The peer of a TCP connection proposal: a closure and four functions (halt, traceCompleteAnchor,
 * configuration, accept), each called with the closure first. The peer's free calls halt and then
 * releases the closure. */
#ifndef IN_TCP_CHANNEL_PROPOSAL_PEER_H
#define IN_TCP_CHANNEL_PROPOSAL_PEER_H

#include "in/tcp/in_tcp_channel_peer.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inTcpChannelProposalPeer, IN_TCP_CHANNEL_PROPOSAL_PEER);

typedef void (*IN_TCP_CHANNEL_PROPOSAL_PEER_HALT_FUNC)(PB_OBJ *closure);
typedef void (*IN_TCP_CHANNEL_PROPOSAL_PEER_TRACE_COMPLETE_ANCHOR_FUNC)(PB_OBJ *closure, TR_ANCHOR *anchor);
typedef void (*IN_TCP_CHANNEL_PROPOSAL_PEER_CONFIGURATION_FUNC)(PB_OBJ *closure, IN_STACK **stack,
                                                                IN_TCP_ADDRESS **localAddress,
                                                                IN_TCP_ADDRESS **remoteAddress, PB_INT *flags);
/* A new channel peer for the connection, or null. */
typedef IN_TCP_CHANNEL_PEER *(*IN_TCP_CHANNEL_PROPOSAL_PEER_ACCEPT_FUNC)(PB_OBJ *closure);

PB_EXPORT IN_TCP_CHANNEL_PROPOSAL_PEER *inTcpChannelProposalPeerCreate(
    PB_OBJ *closure, IN_TCP_CHANNEL_PROPOSAL_PEER_HALT_FUNC haltFunc,
    IN_TCP_CHANNEL_PROPOSAL_PEER_TRACE_COMPLETE_ANCHOR_FUNC traceCompleteAnchorFunc,
    IN_TCP_CHANNEL_PROPOSAL_PEER_CONFIGURATION_FUNC configurationFunc, IN_TCP_CHANNEL_PROPOSAL_PEER_ACCEPT_FUNC acceptFunc);
PB_EXPORT void inTcpChannelProposalPeerTraceCompleteAnchor(IN_TCP_CHANNEL_PROPOSAL_PEER *peer, TR_ANCHOR *anchor);
PB_EXPORT void inTcpChannelProposalPeerConfiguration(IN_TCP_CHANNEL_PROPOSAL_PEER *peer, IN_STACK **stack,
                                                     IN_TCP_ADDRESS **localAddress, IN_TCP_ADDRESS **remoteAddress,
                                                     PB_INT *flags);
PB_EXPORT IN_TCP_CHANNEL_PEER *inTcpChannelProposalPeerAccept(IN_TCP_CHANNEL_PROPOSAL_PEER *peer);

PB_EXTERN_C_END

#endif
