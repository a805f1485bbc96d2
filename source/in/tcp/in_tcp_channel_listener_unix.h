/* The socket implementation of the TCP listener peer: a non-blocking listening socket on the stack
 * address, each accepted connection handed out as a socket proposal peer. When accept fails for
 * want of descriptors or memory (EMFILE, ENFILE, ENOBUFS, ENOMEM) the listener backs off: one trace
 * line, then no accept and no readiness for 100 ms, doubling to 1 s while it keeps failing; the next
 * successful accept resets the pause. Waiting connections stay queued in the kernel meanwhile. */
#ifndef IN_TCP_CHANNEL_LISTENER_UNIX_H
#define IN_TCP_CHANNEL_LISTENER_UNIX_H

#include "in/tcp/in_tcp_channel_listener_peer.h"

PB_EXTERN_C_BEGIN

typedef struct IN_QOS_STACK IN_QOS_STACK;

/* optionalLocalPort: -1 (the TCP options' port range, or a port the system picks) or 1..65535. */
PB_EXPORT IN_TCP_CHANNEL_LISTENER_PEER *in___TcpChannelListenerUnixTryCreate(IN_STACK *stack, IN_QOS_STACK *optionalQosStack,
                                                                            PB_INT optionalLocalPort, PB_INT flags,
                                                                            TR_ANCHOR *optionalAnchor);
/* Two listeners on an even port (RTP) and the odd port above it (RTCP); replaces *rtpPeer and
 * *rtcpPeer and returns true, or false. Pair creations never interleave. */
PB_EXPORT PB_BOOL in___TcpChannelListenerUnixTryCreateRtpRtcp(IN_TCP_CHANNEL_LISTENER_PEER **rtpPeer,
                                                             IN_TCP_CHANNEL_LISTENER_PEER **rtcpPeer, IN_STACK *stack,
                                                             IN_QOS_STACK *optionalQosStack, PB_INT flags,
                                                             TR_ANCHOR *optionalAnchor);

PB_EXPORT void in___TcpChannelListenerUnixStartup(void);
PB_EXPORT void in___TcpChannelListenerUnixShutdown(void);

PB_EXTERN_C_END

#endif
