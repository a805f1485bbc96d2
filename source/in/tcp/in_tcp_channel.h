/* A TCP connection as the rest of the system sees it: opened on an IN stack towards a remote TCP
 * address (optionally with a QoS stack, a map stack and an address filter), or made around the peer
 * of an accepted connection. It moves bytes both ways without blocking and tells its state through
 * the end, error, mapped and active signals and the send and receive alertables, all forwarded to
 * its peer (in_tcp_channel_peer.h). A half-close by the other side ends the channel. */
#ifndef IN_TCP_CHANNEL_H
#define IN_TCP_CHANNEL_H

#include "in/base/in_stack.h"
#include "in/tcp/in_tcp_address.h"
#include "in/tcp/in_tcp_channel_peer.h"
#include "pb/pb_buffer.h"
#include "tr/tr_anchor.h"

PB_EXTERN_C_BEGIN

/* No local port given: take one from the TCP options' port range, or any port. */
#define IN_TCP_PORT_INVALID ((PB_INT)-1)

typedef struct IN_QOS_STACK IN_QOS_STACK;
typedef struct IN_MAP_STACK IN_MAP_STACK;
typedef struct IN_FILTER IN_FILTER;

PB_TYPE_DECLARE(inTcpChannel, IN_TCP_CHANNEL);

/* Null when the remote address is blacklisted or filtered, the stack is down or has no address, or
 * the socket cannot be set up. optionalLocalPort: IN_TCP_PORT_INVALID or 1..65535. */
PB_EXPORT IN_TCP_CHANNEL *inTcpChannelTryCreate(IN_STACK *stack, IN_QOS_STACK *optionalQosStack,
                                               IN_MAP_STACK *optionalMapStack, IN_FILTER *optionalFilter,
                                               PB_INT optionalLocalPort, IN_TCP_ADDRESS *remoteAddress, PB_INT flags,
                                               TR_ANCHOR *optionalAnchor);
/* Around an existing peer (an accepted connection); no blacklist or filter check. */
PB_EXPORT IN_TCP_CHANNEL *in___TcpChannelTryCreateWithPeer(IN_STACK *stack, IN_QOS_STACK *optionalQosStack,
                                                          IN_MAP_STACK *optionalMapStack, IN_FILTER *optionalFilter,
                                                          IN_TCP_CHANNEL_PEER *peer, TR_ANCHOR *optionalAnchor);

PB_EXPORT IN_STACK *inTcpChannelStack(IN_TCP_CHANNEL *channel);
PB_EXPORT IN_QOS_STACK *inTcpChannelQosStack(IN_TCP_CHANNEL *channel);
PB_EXPORT PB_BOOL inTcpChannelHasQosStack(IN_TCP_CHANNEL *channel);
PB_EXPORT IN_MAP_STACK *inTcpChannelMapStack(IN_TCP_CHANNEL *channel);
PB_EXPORT PB_BOOL inTcpChannelHasMapStack(IN_TCP_CHANNEL *channel);
PB_EXPORT IN_FILTER *inTcpChannelFilter(IN_TCP_CHANNEL *channel);
PB_EXPORT PB_BOOL inTcpChannelHasFilter(IN_TCP_CHANNEL *channel);
PB_EXPORT IN_TCP_CHANNEL_PEER *inTcpChannelPeer(IN_TCP_CHANNEL *channel);
PB_EXPORT IN_TCP_ADDRESS *inTcpChannelLocalAddress(IN_TCP_CHANNEL *channel);
PB_EXPORT IN_TCP_ADDRESS *inTcpChannelRemoteAddress(IN_TCP_CHANNEL *channel);
PB_EXPORT PB_INT inTcpChannelFlags(IN_TCP_CHANNEL *channel);
PB_EXPORT void inTcpChannelTraceCompleteAnchor(IN_TCP_CHANNEL *channel, TR_ANCHOR *anchor);

PB_EXPORT PB_BOOL inTcpChannelEnd(IN_TCP_CHANNEL *channel);
PB_EXPORT void inTcpChannelEndAddSignalable(IN_TCP_CHANNEL *channel, PB_SIGNALABLE *signalable);
PB_EXPORT void inTcpChannelEndDelSignalable(IN_TCP_CHANNEL *channel, PB_SIGNALABLE *signalable);
PB_EXPORT PB_BOOL inTcpChannelError(IN_TCP_CHANNEL *channel);
PB_EXPORT void inTcpChannelErrorAddSignalable(IN_TCP_CHANNEL *channel, PB_SIGNALABLE *signalable);
PB_EXPORT void inTcpChannelErrorDelSignalable(IN_TCP_CHANNEL *channel, PB_SIGNALABLE *signalable);
PB_EXPORT PB_BOOL inTcpChannelMapped(IN_TCP_CHANNEL *channel);
PB_EXPORT void inTcpChannelMappedAddSignalable(IN_TCP_CHANNEL *channel, PB_SIGNALABLE *signalable);
PB_EXPORT void inTcpChannelMappedDelSignalable(IN_TCP_CHANNEL *channel, PB_SIGNALABLE *signalable);
PB_EXPORT IN_TCP_ADDRESS *inTcpChannelMappedLocalAddress(IN_TCP_CHANNEL *channel);
PB_EXPORT PB_BOOL inTcpChannelActive(IN_TCP_CHANNEL *channel);
PB_EXPORT void inTcpChannelActiveAddSignalable(IN_TCP_CHANNEL *channel, PB_SIGNALABLE *signalable);
PB_EXPORT void inTcpChannelActiveDelSignalable(IN_TCP_CHANNEL *channel, PB_SIGNALABLE *signalable);

/* The bytes taken (possibly fewer than offered), 0 when the socket cannot take more now or the
 * connection has ended. */
PB_EXPORT PB_INT inTcpChannelSendBytes(IN_TCP_CHANNEL *channel, const void *bytes, PB_INT count);
PB_EXPORT PB_INT inTcpChannelSend(IN_TCP_CHANNEL *channel, PB_BUFFER *buffer, PB_INT offset, PB_INT count);
PB_EXPORT void inTcpChannelSendAddAlertable(IN_TCP_CHANNEL *channel, PB_ALERTABLE *alertable);
PB_EXPORT void inTcpChannelSendDelAlertable(IN_TCP_CHANNEL *channel, PB_ALERTABLE *alertable);
/* The bytes received, 0 when none wait or the connection has ended. */
PB_EXPORT PB_INT inTcpChannelReceiveBytes(IN_TCP_CHANNEL *channel, void *buffer, PB_INT maxCount);
/* Appends at most 1 MiB. optionalMaxByteCount -1: the buffer's free space, or 64 KiB when it has none
 * (so that a fresh buffer receives instead of leaving the readiness set with data waiting). */
PB_EXPORT PB_INT inTcpChannelReceive(IN_TCP_CHANNEL *channel, PB_BUFFER **buffer, PB_INT optionalMaxByteCount);
PB_EXPORT void inTcpChannelReceiveAddAlertable(IN_TCP_CHANNEL *channel, PB_ALERTABLE *alertable);
PB_EXPORT void inTcpChannelReceiveDelAlertable(IN_TCP_CHANNEL *channel, PB_ALERTABLE *alertable);
/* Begins an orderly close; end follows when the close completes. */
PB_EXPORT void inTcpChannelTerminate(IN_TCP_CHANNEL *channel);

PB_EXTERN_C_END

#endif
