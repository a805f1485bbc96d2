/* An incoming TCP connection that a listener accepted at the socket level and nobody has taken on
 * yet: look at it (addresses, flags, the stacks and filter it came through), then accept it (an
 * IN_TCP_CHANNEL) or release it (the connection is closed). The filter is applied when the proposal
 * is made, so refused remotes never reach the caller. */
#ifndef IN_TCP_CHANNEL_PROPOSAL_H
#define IN_TCP_CHANNEL_PROPOSAL_H

#include "in/tcp/in_tcp_channel.h"
#include "in/tcp/in_tcp_channel_proposal_peer.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inTcpChannelProposal, IN_TCP_CHANNEL_PROPOSAL);

/* Null when the filter refuses the remote (the peer is released, which closes the connection). */
PB_EXPORT IN_TCP_CHANNEL_PROPOSAL *in___TcpChannelProposalTryCreateWithPeer(IN_STACK *stack, IN_QOS_STACK *optionalQosStack,
                                                                           IN_MAP_STACK *optionalMapStack,
                                                                           IN_FILTER *optionalFilter,
                                                                           IN_TCP_CHANNEL_PROPOSAL_PEER *peer,
                                                                           TR_ANCHOR *optionalAnchor);

PB_EXPORT IN_STACK *inTcpChannelProposalStack(IN_TCP_CHANNEL_PROPOSAL *proposal);
PB_EXPORT IN_QOS_STACK *inTcpChannelProposalQosStack(IN_TCP_CHANNEL_PROPOSAL *proposal);
PB_EXPORT PB_BOOL inTcpChannelProposalHasQosStack(IN_TCP_CHANNEL_PROPOSAL *proposal);
PB_EXPORT IN_MAP_STACK *inTcpChannelProposalMapStack(IN_TCP_CHANNEL_PROPOSAL *proposal);
PB_EXPORT PB_BOOL inTcpChannelProposalHasMapStack(IN_TCP_CHANNEL_PROPOSAL *proposal);
PB_EXPORT IN_FILTER *inTcpChannelProposalFilter(IN_TCP_CHANNEL_PROPOSAL *proposal);
PB_EXPORT PB_BOOL inTcpChannelProposalHasFilter(IN_TCP_CHANNEL_PROPOSAL *proposal);
PB_EXPORT IN_TCP_CHANNEL_PROPOSAL_PEER *inTcpChannelProposalPeer(IN_TCP_CHANNEL_PROPOSAL *proposal);
PB_EXPORT IN_TCP_ADDRESS *inTcpChannelProposalLocalAddress(IN_TCP_CHANNEL_PROPOSAL *proposal);
PB_EXPORT IN_TCP_ADDRESS *inTcpChannelProposalRemoteAddress(IN_TCP_CHANNEL_PROPOSAL *proposal);
PB_EXPORT PB_INT inTcpChannelProposalFlags(IN_TCP_CHANNEL_PROPOSAL *proposal);
PB_EXPORT void inTcpChannelProposalTraceCompleteAnchor(IN_TCP_CHANNEL_PROPOSAL *proposal, TR_ANCHOR *anchor);

/* A new channel for the connection; null when accepted before or when the channel cannot be made
 * (the stack went down: the connection is closed). */
PB_EXPORT IN_TCP_CHANNEL *inTcpChannelProposalAccept(IN_TCP_CHANNEL_PROPOSAL *proposal);

PB_EXTERN_C_END

#endif
