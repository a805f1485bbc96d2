/* UDP multicast receivers: join one group on the primary interface of an IN stack and deliver the
 * datagrams sent to the group's address and port. Receive only: no sends, port range, QoS or map
 * stack. An optional filter drops rejected senders ("inFilteredUdpAddress" names the last one).
 * The error is final: a socket error, the end of the interface or its going down assert it, and
 * receives give nothing from then on. What reaches the socket is told in in_udp_mcast_unix.h. */
#ifndef IN_UDP_MCAST_H
#define IN_UDP_MCAST_H

#include "in/base/in_stack.h"
#include "in/nw/in_nw_interface.h"
#include "in/udp/in_udp_address.h"
#include "in/udp/in_udp_mcast_peer.h"
#include "in/udp/in_udp_packet.h"
#include "pb/pb_alertable.h"
#include "pb/pb_signalable.h"
#include "tr/tr_anchor.h"

PB_EXTERN_C_BEGIN

typedef struct IN_FILTER IN_FILTER;

PB_TYPE_DECLARE(inUdpMcast, IN_UDP_MCAST);

/* address: a multicast group with port; flags must not hold IN_UDP_FLAG_NO_RECEIVE. Null on failure. */
PB_EXPORT IN_UDP_MCAST *inUdpMcastTryCreate(IN_STACK *stack, IN_FILTER *optionalFilter, IN_UDP_ADDRESS *address,
                                           PB_INT flags, TR_ANCHOR *optionalAnchor);

PB_EXPORT IN_STACK *inUdpMcastStack(IN_UDP_MCAST *mcast);
PB_EXPORT IN_FILTER *inUdpMcastFilter(IN_UDP_MCAST *mcast);
PB_EXPORT PB_BOOL inUdpMcastHasFilter(IN_UDP_MCAST *mcast);
PB_EXPORT IN_UDP_MCAST_PEER *inUdpMcastPeer(IN_UDP_MCAST *mcast);
PB_EXPORT IN_NW_INTERFACE *inUdpMcastInterface(IN_UDP_MCAST *mcast);
PB_EXPORT IN_UDP_ADDRESS *inUdpMcastAddress(IN_UDP_MCAST *mcast);
PB_EXPORT PB_INT inUdpMcastFlags(IN_UDP_MCAST *mcast);
PB_EXPORT void inUdpMcastTraceCompleteAnchor(IN_UDP_MCAST *mcast, TR_ANCHOR *anchor);

PB_EXPORT PB_BOOL inUdpMcastError(IN_UDP_MCAST *mcast);
PB_EXPORT void inUdpMcastErrorAddSignalable(IN_UDP_MCAST *mcast, PB_SIGNALABLE *signalable);
PB_EXPORT void inUdpMcastErrorDelSignalable(IN_UDP_MCAST *mcast, PB_SIGNALABLE *signalable);
PB_EXPORT void inUdpMcastReceiveAddAlertable(IN_UDP_MCAST *mcast, PB_ALERTABLE *alertable);
PB_EXPORT void inUdpMcastReceiveDelAlertable(IN_UDP_MCAST *mcast, PB_ALERTABLE *alertable);

/* As inUdpChannelReceiveBytes and inUdpChannelReceive (in_udp_channel.h). */
PB_EXPORT PB_BOOL inUdpMcastReceiveBytes(IN_UDP_MCAST *mcast, IN_UDP_ADDRESS **sender, void *bytes,
                                         PB_INT maxByteCount, PB_INT *bytesReceived);
PB_EXPORT IN_UDP_PACKET *inUdpMcastReceive(IN_UDP_MCAST *mcast, PB_INT optionalMaxByteCount);

PB_EXTERN_C_END

#endif
