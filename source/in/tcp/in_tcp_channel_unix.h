/* The socket implementation of the TCP channel peer (in_tcp_channel_peer.h) on Linux. It opens, binds
 * and connects a non-blocking socket, or takes over an accepted one, applies the socket options and
 * QoS marking, picks the local port from the stack's port range and turns socket events into the
 * end, error and active signals.
 *
 * - end: the other side closed (a half-close by the peer ends the channel too: a receive of 0 bytes
 *   is taken as the end of the connection), a send, receive or shutdown failed, or the socket
 *   reported an error (also after active: a reset or a failed keep-alive ends the channel with error
 *   as soon as the socket reports it; bytes that arrived before it can still be received, and the
 *   channel ends with error once they are drained).
 * - error: asserted after end when the connection failed. After terminate, a failure before active
 *   (the kernel aborts a pending connect) ends the channel without error.
 * - active: the connection is established; mapped: at once (no port mapping here).
 *
 * Module state: the live local TCP addresses of all socket channels, each with the number of live
 * channels that use it (accepted connections share their listener's address), under a module
 * monitor that also serialises outgoing set-up and the port search. Closures keep that state alive,
 * so a channel freed after module shutdown is safe. */
#ifndef IN_TCP_CHANNEL_UNIX_H
#define IN_TCP_CHANNEL_UNIX_H

#include "in/base/in_stack.h"
#include "in/tcp/in_tcp_address.h"
#include "in/tcp/in_tcp_channel_peer.h"
#include "tr/tr_anchor.h"

PB_EXTERN_C_BEGIN

typedef struct IN_QOS_STACK IN_QOS_STACK;

/* Exactly one of remoteAddress (outgoing) and sock (an accepted, connected descriptor, owned by the
 * implementation from this call on whatever the result; -1 when absent) is given; a local port
 * (1..65535, or -1) only for outgoing connections. Null on failure. */
PB_EXPORT IN_TCP_CHANNEL_PEER *in___TcpChannelUnixTryCreate(IN_STACK *stack, IN_QOS_STACK *optionalQosStack,
                                                           PB_INT optionalLocalPort, IN_TCP_ADDRESS *remoteAddress,
                                                           PB_INT sock, PB_INT flags, TR_ANCHOR *optionalAnchor);

/* The text of the local (remote: the remote) address of a socket peer, as its trace shows it, when
 * address is that very address object; else null. A channel over the peer shares the remote text
 * instead of making its own; the local one is made on each call (the peer keeps no string of it). */
PB_EXPORT PB_STRING *in___TcpChannelUnixAddressText(IN_TCP_CHANNEL_PEER *peer, IN_TCP_ADDRESS *address,
                                                    PB_BOOL remote);

/* How many live socket channels use the local address (0 when none). */
PB_EXPORT PB_INT in___TcpChannelUnixLocalAddressUses(IN_TCP_ADDRESS *address);

/* Keep-alive seconds for a time in milliseconds: 1 s to 12 h, rounded up, at most 32 767 (the
 * kernel refuses more). */
PB_EXPORT PB_INT in___TcpChannelUnixKeepAliveSeconds(PB_INT milliseconds);

PB_EXPORT void in___TcpChannelUnixStartup(void);
PB_EXPORT void in___TcpChannelUnixShutdown(void);

PB_EXTERN_C_END

#endif
