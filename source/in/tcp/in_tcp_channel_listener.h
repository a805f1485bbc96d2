/* Listens on a local TCP port of an IN stack and hands out each incoming connection as a connection
 * proposal (in_tcp_channel_proposal.h); proposals the filter refuses are closed and skipped. A pair
 * creation makes two listeners on an even port (RTP) and the odd port above it (RTCP). */
#ifndef IN_TCP_CHANNEL_LISTENER_H
#define IN_TCP_CHANNEL_LISTENER_H

#include "in/tcp/in_tcp_channel.h"
#include "in/tcp/in_tcp_channel_listener_peer.h"
#include "in/tcp/in_tcp_channel_proposal.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inTcpChannelListener, IN_TCP_CHANNEL_LISTENER);

/* optionalLocalPort: IN_TCP_PORT_INVALID (the TCP options' port range, or a port the system picks)
 * or 1..65535. Null on failure. */
PB_EXPORT IN_TCP_CHANNEL_LISTENER *inTcpChannelListenerTryCreate(IN_STACK *stack, IN_QOS_STACK *optionalQosStack,
                                                                IN_MAP_STACK *optionalMapStack, IN_FILTER *optionalFilter,
                                                                PB_INT optionalLocalPort, PB_INT flags,
                                                                TR_ANCHOR *optionalAnchor);
/* True with both references replaced, or false with both untouched. */
PB_EXPORT PB_BOOL inTcpChannelListenerTryCreateRtpRtcp(IN_TCP_CHANNEL_LISTENER **rtp, IN_TCP_CHANNEL_LISTENER **rtcp,
                                                      IN_STACK *stack, IN_QOS_STACK *optionalQosStack,
                                                      IN_MAP_STACK *optionalMapStack, IN_FILTER *optionalFilter,
                                                      PB_INT flags, TR_ANCHOR *optionalAnchor);
/* With a peer given, optionalLocalPort must be -1 and flags 0. */
PB_EXPORT IN_TCP_CHANNEL_LISTENER *in___TcpChannelListenerTryCreate(IN_STACK *stack, IN_QOS_STACK *optionalQosStack,
                                                                   IN_MAP_STACK *optionalMapStack, IN_FILTER *optionalFilter,
                                                                   PB_INT optionalLocalPort, PB_INT flags,
                                                                   IN_TCP_CHANNEL_LISTENER_PEER *optionalPeer,
                                                                   TR_ANCHOR *optionalAnchor);

PB_EXPORT IN_STACK *inTcpChannelListenerStack(IN_TCP_CHANNEL_LISTENER *listener);
PB_EXPORT IN_QOS_STACK *inTcpChannelListenerQosStack(IN_TCP_CHANNEL_LISTENER *listener);
PB_EXPORT PB_BOOL inTcpChannelListenerHasQosStack(IN_TCP_CHANNEL_LISTENER *listener);
PB_EXPORT IN_MAP_STACK *inTcpChannelListenerMapStack(IN_TCP_CHANNEL_LISTENER *listener);
PB_EXPORT PB_BOOL inTcpChannelListenerHasMapStack(IN_TCP_CHANNEL_LISTENER *listener);
PB_EXPORT IN_FILTER *inTcpChannelListenerFilter(IN_TCP_CHANNEL_LISTENER *listener);
PB_EXPORT PB_BOOL inTcpChannelListenerHasFilter(IN_TCP_CHANNEL_LISTENER *listener);
PB_EXPORT IN_TCP_CHANNEL_LISTENER_PEER *inTcpChannelListenerPeer(IN_TCP_CHANNEL_LISTENER *listener);
PB_EXPORT IN_TCP_ADDRESS *inTcpChannelListenerLocalAddress(IN_TCP_CHANNEL_LISTENER *listener);
PB_EXPORT PB_INT inTcpChannelListenerFlags(IN_TCP_CHANNEL_LISTENER *listener);
PB_EXPORT void inTcpChannelListenerTraceCompleteAnchor(IN_TCP_CHANNEL_LISTENER *listener, TR_ANCHOR *anchor);

PB_EXPORT PB_BOOL inTcpChannelListenerError(IN_TCP_CHANNEL_LISTENER *listener);
PB_EXPORT void inTcpChannelListenerErrorAddSignalable(IN_TCP_CHANNEL_LISTENER *listener, PB_SIGNALABLE *signalable);
PB_EXPORT void inTcpChannelListenerErrorDelSignalable(IN_TCP_CHANNEL_LISTENER *listener, PB_SIGNALABLE *signalable);
PB_EXPORT PB_BOOL inTcpChannelListenerMapped(IN_TCP_CHANNEL_LISTENER *listener);
PB_EXPORT void inTcpChannelListenerMappedAddSignalable(IN_TCP_CHANNEL_LISTENER *listener, PB_SIGNALABLE *signalable);
PB_EXPORT void inTcpChannelListenerMappedDelSignalable(IN_TCP_CHANNEL_LISTENER *listener, PB_SIGNALABLE *signalable);
PB_EXPORT IN_TCP_ADDRESS *inTcpChannelListenerMappedLocalAddress(IN_TCP_CHANNEL_LISTENER *listener);

/* The next acceptable proposal, or null when none waits (or the listener has an error). */
PB_EXPORT IN_TCP_CHANNEL_PROPOSAL *inTcpChannelListenerListen(IN_TCP_CHANNEL_LISTENER *listener);
PB_EXPORT void inTcpChannelListenerListenAddAlertable(IN_TCP_CHANNEL_LISTENER *listener, PB_ALERTABLE *alertable);
PB_EXPORT void inTcpChannelListenerListenDelAlertable(IN_TCP_CHANNEL_LISTENER *listener, PB_ALERTABLE *alertable);

PB_EXTERN_C_END

#endif
