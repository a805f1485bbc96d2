/* UDP channels: a bound UDP endpoint of an IN stack that sends datagrams to any remote UDP address
 * and delivers received datagrams with their senders. Optional: a QoS stack that marks the traffic,
 * a map stack whose peer wraps the socket peer, and a filter that admits remote addresses (sends to
 * and datagrams from rejected addresses are dropped; "inFilteredUdpAddress" names the last one).
 *
 * Error and mapped are reported by the peer and watched with signalables; receive readiness with
 * alertables: when one fires, receive until nothing comes. A receive that drops 64 filtered senders
 * in one call gives false with the channel still ready, so the next call goes on. */
#ifndef IN_UDP_CHANNEL_H
#define IN_UDP_CHANNEL_H

#include "in/base/in_stack.h"
#include "in/udp/in_udp_address.h"
#include "in/udp/in_udp_channel_peer.h"
#include "in/udp/in_udp_packet.h"
#include "pb/pb_alertable.h"
#include "pb/pb_buffer.h"
#include "pb/pb_signalable.h"
#include "tr/tr_anchor.h"

PB_EXTERN_C_BEGIN

typedef struct IN_QOS_STACK IN_QOS_STACK;
typedef struct IN_MAP_STACK IN_MAP_STACK;
typedef struct IN_FILTER IN_FILTER;

PB_TYPE_DECLARE(inUdpChannel, IN_UDP_CHANNEL);

/* optionalLocalPort is 1..65535 or -1 (any port). Null on failure (the reason in the trace). */
PB_EXPORT IN_UDP_CHANNEL *inUdpChannelTryCreate(IN_STACK *stack, IN_QOS_STACK *optionalQosStack,
                                               IN_MAP_STACK *optionalMapStack, IN_FILTER *optionalFilter,
                                               PB_INT optionalLocalPort, PB_INT flags, TR_ANCHOR *optionalAnchor);
/* Two channels on consecutive ports, RTP on the even one. Both references are released and cleared
 * first and set only on true. */
PB_EXPORT PB_BOOL inUdpChannelTryCreateRtpRtcp(IN_UDP_CHANNEL **rtp, IN_UDP_CHANNEL **rtcp, IN_STACK *stack,
                                               IN_QOS_STACK *optionalQosStack, IN_MAP_STACK *optionalMapStack,
                                               IN_FILTER *optionalFilter, PB_INT flags, TR_ANCHOR *optionalAnchor);
/* With a peer, optionalLocalPort must be -1 and flags IN_UDP_FLAGS_NONE (the peer has both). */
PB_EXPORT IN_UDP_CHANNEL *in___UdpChannelTryCreate(IN_STACK *stack, IN_QOS_STACK *optionalQosStack,
                                                  IN_MAP_STACK *optionalMapStack, IN_FILTER *optionalFilter,
                                                  PB_INT optionalLocalPort, PB_INT flags,
                                                  IN_UDP_CHANNEL_PEER *optionalPeer, TR_ANCHOR *optionalAnchor);

PB_EXPORT IN_STACK *inUdpChannelStack(IN_UDP_CHANNEL *chan);
PB_EXPORT IN_QOS_STACK *inUdpChannelQosStack(IN_UDP_CHANNEL *chan);
PB_EXPORT PB_BOOL inUdpChannelHasQosStack(IN_UDP_CHANNEL *chan);
PB_EXPORT IN_MAP_STACK *inUdpChannelMapStack(IN_UDP_CHANNEL *chan);
PB_EXPORT PB_BOOL inUdpChannelHasMapStack(IN_UDP_CHANNEL *chan);
PB_EXPORT IN_FILTER *inUdpChannelFilter(IN_UDP_CHANNEL *chan);
PB_EXPORT PB_BOOL inUdpChannelHasFilter(IN_UDP_CHANNEL *chan);
PB_EXPORT IN_UDP_CHANNEL_PEER *inUdpChannelPeer(IN_UDP_CHANNEL *chan);
PB_EXPORT IN_UDP_ADDRESS *inUdpChannelLocalAddress(IN_UDP_CHANNEL *chan);
PB_EXPORT PB_INT inUdpChannelFlags(IN_UDP_CHANNEL *chan);
PB_EXPORT void inUdpChannelTraceCompleteAnchor(IN_UDP_CHANNEL *chan, TR_ANCHOR *anchor);

PB_EXPORT PB_BOOL inUdpChannelError(IN_UDP_CHANNEL *chan);
PB_EXPORT void inUdpChannelErrorAddSignalable(IN_UDP_CHANNEL *chan, PB_SIGNALABLE *signalable);
PB_EXPORT void inUdpChannelErrorDelSignalable(IN_UDP_CHANNEL *chan, PB_SIGNALABLE *signalable);
PB_EXPORT PB_BOOL inUdpChannelMapped(IN_UDP_CHANNEL *chan);
PB_EXPORT void inUdpChannelMappedAddSignalable(IN_UDP_CHANNEL *chan, PB_SIGNALABLE *signalable);
PB_EXPORT void inUdpChannelMappedDelSignalable(IN_UDP_CHANNEL *chan, PB_SIGNALABLE *signalable);
PB_EXPORT IN_UDP_ADDRESS *inUdpChannelMappedLocalAddress(IN_UDP_CHANNEL *chan);
PB_EXPORT void inUdpChannelReceiveAddAlertable(IN_UDP_CHANNEL *chan, PB_ALERTABLE *alertable);
PB_EXPORT void inUdpChannelReceiveDelAlertable(IN_UDP_CHANNEL *chan, PB_ALERTABLE *alertable);

/* Sending: a datagram that cannot be sent is lost without report. bytes may be null only for an
 * empty datagram. The buffer forms send a non-empty part of buffer. */
PB_EXPORT void inUdpChannelSendBytes(IN_UDP_CHANNEL *chan, IN_UDP_ADDRESS *remoteAddress, const void *bytes,
                                     PB_INT byteCount);
PB_EXPORT void inUdpChannelSend(IN_UDP_CHANNEL *chan, IN_UDP_PACKET *packet);
PB_EXPORT void inUdpChannelSendBuffer(IN_UDP_CHANNEL *chan, IN_UDP_ADDRESS *remoteAddress, PB_BUFFER *buffer);
PB_EXPORT void inUdpChannelSendBufferInner(IN_UDP_CHANNEL *chan, IN_UDP_ADDRESS *remoteAddress, PB_BUFFER *buffer,
                                           PB_INT byteOffset, PB_INT byteCount);
PB_EXPORT void inUdpChannelSendBufferLeading(IN_UDP_CHANNEL *chan, IN_UDP_ADDRESS *remoteAddress, PB_BUFFER *buffer,
                                             PB_INT byteCount);
PB_EXPORT void inUdpChannelSendBufferTrailing(IN_UDP_CHANNEL *chan, IN_UDP_ADDRESS *remoteAddress, PB_BUFFER *buffer,
                                              PB_INT byteCount);
/* buffer without the byteCount bytes at byteOffset, as one datagram. */
PB_EXPORT void inUdpChannelSendBufferOuter(IN_UDP_CHANNEL *chan, IN_UDP_ADDRESS *remoteAddress, PB_BUFFER *buffer,
                                           PB_INT byteOffset, PB_INT byteCount);

/* True with the sender (released first) and the count when a datagram that the filter admits came;
 * a longer datagram arrives cut to maxByteCount. */
PB_EXPORT PB_BOOL inUdpChannelReceiveBytes(IN_UDP_CHANNEL *chan, IN_UDP_ADDRESS **remoteAddress, void *bytes,
                                           PB_INT maxByteCount, PB_INT *bytesReceived);
/* A packet, or null. optionalMaxByteCount -1 (or above 65535) means 65535; the channel's receive
 * area only grows, so a later call with a smaller maximum may still deliver up to the larger one. */
PB_EXPORT IN_UDP_PACKET *inUdpChannelReceive(IN_UDP_CHANNEL *chan, PB_INT optionalMaxByteCount);

PB_EXTERN_C_END

#endif
