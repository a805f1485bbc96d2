/* The socket implementation of the UDP multicast peer (in_udp_mcast_peer.h) on Linux: a datagram
 * socket bound to the group address and port (SO_REUSEADDR, so several receivers on one host can
 * share the group and port) and joined to the group (MCAST_JOIN_GROUP) on the stack's primary
 * interface. A process watches the socket's poll error and the interface: the end of the interface,
 * or its going down, asserts the error, which is final.
 *
 * - IPv6 groups of link-local scope (ff02::/16) are bound with the interface's index as scope id;
 *   without it the bind is refused.
 * - Only the group's datagrams that arrive on the joined interface are delivered: IPv4 sockets get
 *   IP_MULTICAST_ALL 0, which the kernel checks per group and interface. IPv6 sockets get
 *   IPV6_MULTICAST_ALL 0 too, but the kernel checks that per group only, so they are also bound to
 *   the interface (SO_BINDTODEVICE). Where that is not permitted (no CAP_NET_RAW on older kernels) a
 *   trace line says so, and an IPv6 receiver still gets the group's datagrams from any interface on
 *   which some socket of the host joined the group. Link-local groups are bound to the interface by
 *   their scope id in any case.
 * - A datagram whose sender cannot be represented (port 0) is dropped with a trace line. */
#ifndef IN_UDP_MCAST_UNIX_H
#define IN_UDP_MCAST_UNIX_H

#include "in/base/in_stack.h"
#include "in/udp/in_udp_mcast_peer.h"
#include "tr/tr_anchor.h"

PB_EXTERN_C_BEGIN

/* address is a multicast group with port; flags must not hold IN_UDP_FLAG_NO_RECEIVE. Null on
 * failure (the reason in the closure's trace). */
PB_EXPORT IN_UDP_MCAST_PEER *in___UdpMcastUnixTryCreate(IN_STACK *stack, IN_UDP_ADDRESS *address, PB_INT flags,
                                                       TR_ANCHOR *optionalAnchor);

PB_EXTERN_C_END

#endif
