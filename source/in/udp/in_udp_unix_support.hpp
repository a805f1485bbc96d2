// What the UDP socket implementations (channel and multicast) share: QoS marking and the receive of
// one datagram into a reusable sender object.
#ifndef IN_UDP_UNIX_SUPPORT_HPP
#define IN_UDP_UNIX_SUPPORT_HPP

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

#include "in/udp/in_udp_address.h"
#include "pb/pb_ref.hpp"
#include "tr/tr_stream.h"
#include "unix/unix_error.h"
#include "unix/unix_file.h"

#if __has_include("in/qos/in_qos_stack.h") && __has_include("in/qos/in_qos_options.h")
#include "in/qos/in_qos_options.h"
#include "in/qos/in_qos_stack.h"
#define IN___UDP_HAVE_QOS 1
#endif

typedef struct IN_QOS_STACK IN_QOS_STACK;

namespace in_udp {

// Datagrams a receive call passes over (unrepresentable senders, pending socket errors, filtered
// senders) before it gives up for now. The file stays ready, so the next call goes on where this
// one stopped and nothing is lost, but no caller holds a monitor through a flood.
constexpr int kMaxDropsPerCall = 64;

// Room for an IPv6 socket address, the largest this code handles.
constexpr PB_INT kSockaddrRoom = static_cast<PB_INT>(sizeof(sockaddr_in6));

// Layer 3 TOS and layer 2 priority from the QoS stack's options; results are not tested.
inline void markQos(int fd, IN_QOS_STACK *qos, bool v6)
{
#ifdef IN___UDP_HAVE_QOS
    if (!qos)
        return;
    pb::Ref<IN_QOS_OPTIONS> options(inQosStackOptions(qos));
    const int tos = static_cast<int>(inQosOptionsLayer3Tos(options.get()) & 0xff);
    const int priority = static_cast<int>(inQosOptionsLayer2Pcp(options.get()));
    ::setsockopt(fd, IPPROTO_IP, IP_TOS, &tos, sizeof tos);
    // IP_TOS alone leaves the traffic class of IPv6 datagrams at 0.
    if (v6)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_TCLASS, &tos, sizeof tos);
    // Last: setting the TOS resets the priority.
    ::setsockopt(fd, SOL_SOCKET, SO_PRIORITY, &priority, sizeof priority);
#else
    (void)fd;
    (void)v6;
    PB_ASSERT(!qos);
#endif
}

// One datagram from file into bytes (cut to capacity) with its sender in *reuse (the object is
// kept when the sender is unchanged). Datagrams whose sender cannot be
// represented (port 0, another family) are dropped with a trace line in stream and the next one is
// read; a receive that fails with a pending socket error consumes it and reads on. False when
// nothing is pending (or after kMaxDropsPerCall such drops).
inline bool receiveDatagram(TR_STREAM *stream, const char *where, UNIX_FILE *file, IN_UDP_ADDRESS **reuse, void *bytes,
                            PB_INT capacity, PB_INT *bytesReceived)
{
    for (int drops = 0; drops < kMaxDropsPerCall; ++drops) {
        sockaddr_in6 sa{};
        PB_INT length = kSockaddrRoom;
        PB_INT error = 0;
        *bytesReceived = 0;
        if (!unixFileTryRecvfrom(file, bytes, capacity, bytesReceived, reinterpret_cast<sockaddr *>(&sa), &length, 0,
                                 &error)) {
            if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR)
                return false;
            continue;
        }
        if (length > kSockaddrRoom ||
            !in___UdpAddressTryConvertFromSockaddr(reuse, reinterpret_cast<sockaddr *>(&sa), length)) {
            *bytesReceived = 0;
            pb::Ref<PB_STRING> w(pbStringCreateFromCstr(where, -1));
            trStreamTextFormatCstr(stream, "[%s()] in___UdpAddressTryConvertFromSockaddr(): false, datagram dropped", -1,
                                   w.get());
            continue;
        }
        return true;
    }
    *bytesReceived = 0;
    return false;
}

} // namespace in_udp

#endif
