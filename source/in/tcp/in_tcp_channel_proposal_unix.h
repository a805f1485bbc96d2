/* The socket implementation of the connection proposal peer: it owns one accepted descriptor until
 * the proposal is accepted (the descriptor moves into a socket channel peer) or released (closed). */
#ifndef IN_TCP_CHANNEL_PROPOSAL_UNIX_H
#define IN_TCP_CHANNEL_PROPOSAL_UNIX_H

#include "in/tcp/in_tcp_channel_proposal_peer.h"

PB_EXTERN_C_BEGIN

typedef struct IN_QOS_STACK IN_QOS_STACK;

/* sock (>= 0) belongs to the implementation from this call on; null (sock closed) when its addresses
 * cannot be read. */
PB_EXPORT IN_TCP_CHANNEL_PROPOSAL_PEER *in___TcpChannelProposalUnixTryCreateWithSocket(IN_STACK *stack,
                                                                                      IN_QOS_STACK *optionalQosStack,
                                                                                      PB_INT sock, PB_INT flags,
                                                                                      TR_ANCHOR *optionalAnchor);

PB_EXTERN_C_END

#endif
