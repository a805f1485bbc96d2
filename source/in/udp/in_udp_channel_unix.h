/* The socket implementation of the UDP channel peer (in_udp_channel_peer.h) on Linux: a
 * non-blocking datagram socket bound to the stack address, with QoS marking (IP_TOS, on IPv6 also
 * the traffic class, and SO_PRIORITY), a local port given, picked by the system, or searched from a
 * random start within the stack's UDP port range (its end clipped at 65535).
 *
 * - Sends are serialised by a send monitor that caches the last destination's socket address; the
 *   cache holds a reference to the destination object, so an object freed and another made at the
 *   same memory can never be taken for the cached one.
 * - Receives are serialised by a receive monitor and reuse one sender object while the sender stays
 *   the same. A datagram whose sender cannot be represented (port 0) is dropped with a trace line and
 *   the next one is read. While a backlog builds up, a caller whose area holds at most 2048 bytes
 *   gets datagrams read ahead, up to 16 per system call, and handed out one by one; a datagram read
 *   ahead keeps at most 2048 bytes, which only a caller that switches to a larger area while some
 *   wait would notice.
 * - The socket is not connected, so ICMP reports about earlier sends do not reach it: error is the
 *   file's poll error, which a plain UDP socket only shows when the reactor refused it.
 * - With IN_UDP_FLAG_NO_RECEIVE the socket gets SO_RCVBUF 0, read readiness is neither watched nor
 *   registered and receives give false.
 *
 * RTP/RTCP pairs: two sockets on consecutive ports, RTP on the even one, allocated under a module
 * monitor (made by in___UdpChannelUnixStartup) so that two allocations never interleave. */
#ifndef IN_UDP_CHANNEL_UNIX_H
#define IN_UDP_CHANNEL_UNIX_H

#include "in/base/in_stack.h"
#include "in/udp/in_udp_channel_peer.h"
#include "tr/tr_anchor.h"

PB_EXTERN_C_BEGIN

typedef struct IN_QOS_STACK IN_QOS_STACK;

/* optionalLocalPort is 1..65535 or -1. Null on failure (the reason in the closure's trace). */
PB_EXPORT IN_UDP_CHANNEL_PEER *in___UdpChannelUnixTryCreate(IN_STACK *stack, IN_QOS_STACK *optionalQosStack,
                                                           PB_INT optionalLocalPort, PB_INT flags,
                                                           TR_ANCHOR *optionalAnchor);
/* Both references are released and cleared first; on true both hold new peers. */
PB_EXPORT PB_BOOL in___UdpChannelUnixTryCreateRtpRtcp(IN_UDP_CHANNEL_PEER **rtpPeer, IN_UDP_CHANNEL_PEER **rtcpPeer,
                                                      IN_STACK *stack, IN_QOS_STACK *optionalQosStack, PB_INT flags,
                                                      TR_ANCHOR *optionalAnchor);

/* The descriptor of a socket peer made here (for tests and taps), or -1 for another peer. */
PB_EXPORT PB_INT in___UdpChannelUnixPeerDescriptor(IN_UDP_CHANNEL_PEER *peer);

PB_EXPORT void in___UdpChannelUnixStartup(void);
PB_EXPORT void in___UdpChannelUnixShutdown(void);

PB_EXTERN_C_END

#endif
