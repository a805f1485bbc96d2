// What the UDP socket implementations (channel and multicast) share: QoS marking and the receive of
// one datagram (read ahead in bursts) into a reusable sender object.
#ifndef IN_UDP_UNIX_SUPPORT_HPP
#define IN_UDP_UNIX_SUPPORT_HPP

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

#include "in/udp/in_udp_address.h"
#include "pb/pb_mem.h"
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

// Datagrams read ahead by one recvmmsg while a backlog builds up, for callers whose area holds at
// most kSlotBytes: handed out one by one, in order, so a burst costs one system call per kSlots
// datagrams instead of one each. Without a backlog (every other read finds nothing) datagrams are
// read one by one through the file, which costs no more calls than that. A datagram read ahead
// keeps at most kSlotBytes; a caller whose area is larger reads directly once the read-ahead
// datagrams are handed out. Guarded by the owner's receive monitor; zero is the initial state.
struct ReadAhead {
    static constexpr int kSlots = 16;
    static constexpr PB_INT kSlotBytes = 2048;
    struct Slots {
        PB_INT lengths[kSlots]; // bytes kept in the slot
        sockaddr_in6 senders[kSlots];
        PB_INT senderLengths[kSlots];
        uint8_t bytes[kSlots][kSlotBytes];
    };
    Slots *slots;  // made on the first backlog
    int next, count;
    int streak;    // reads in a row that found a datagram
    // The socket address the sender object was last made from (length 0: none), so that a datagram
    // from the same sender keeps the object without converting the address again.
    sockaddr_in6 lastSender;
    PB_INT lastSenderLength;
};

inline void readAheadFree(ReadAhead *ra)
{
    pbMemFree(ra->slots);
    ra->slots = nullptr;
    ra->next = ra->count = 0;
}

// Reads up to kSlots datagrams into the slots; false when none came (the caller then reads through
// the file, which sees the EAGAIN and reports a pending socket error).
inline bool readAheadFill(UNIX_FILE *file, ReadAhead *ra)
{
    if (!ra->slots)
        ra->slots = static_cast<ReadAhead::Slots *>(pbMemAlloc(sizeof(ReadAhead::Slots)));
    ReadAhead::Slots *s = ra->slots;
    mmsghdr messages[ReadAhead::kSlots];
    iovec vectors[ReadAhead::kSlots];
    for (int i = 0; i < ReadAhead::kSlots; ++i) {
        vectors[i] = {s->bytes[i], static_cast<size_t>(ReadAhead::kSlotBytes)};
        messages[i] = {};
        messages[i].msg_hdr.msg_name = &s->senders[i];
        messages[i].msg_hdr.msg_namelen = sizeof s->senders[i];
        messages[i].msg_hdr.msg_iov = &vectors[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    const int n = ::recvmmsg(static_cast<int>(unixFileDescriptor(file)), messages, ReadAhead::kSlots, MSG_DONTWAIT, nullptr);
    ra->next = 0;
    ra->count = n > 0 ? n : 0;
    for (int i = 0; i < ra->count; ++i) {
        s->lengths[i] = static_cast<PB_INT>(messages[i].msg_len);
        s->senderLengths[i] = static_cast<PB_INT>(messages[i].msg_hdr.msg_namelen);
    }
    // A partial batch means the backlog is gone: back to single reads.
    if (ra->count < ReadAhead::kSlots)
        ra->streak = 0;
    return ra->count > 0;
}

// One datagram into bytes (cut to capacity) with its sender in *reuse (the object is kept when the
// sender is unchanged): from the read-ahead slots, else through file. Datagrams whose sender cannot
// be represented (port 0, another family) are dropped with a trace line in stream and the next one
// is read; a receive that fails with a pending socket error consumes it and reads on. False when
// nothing is pending (or after kMaxDropsPerCall such drops). optionalHeld is a reference the caller
// holds to *reuse: it is dropped before a new sender changes the object, which then changes in place.
inline bool receiveDatagram(TR_STREAM *stream, const char *where, UNIX_FILE *file, ReadAhead *ra,
                            IN_UDP_ADDRESS **reuse, void *bytes, PB_INT capacity, PB_INT *bytesReceived,
                            IN_UDP_ADDRESS **optionalHeld = nullptr)
{
    for (int drops = 0; drops < kMaxDropsPerCall; ++drops) {
        sockaddr_in6 sa{};
        PB_INT length = kSockaddrRoom;
        *bytesReceived = 0;
        if (ra->next < ra->count) {
            const int i = ra->next++;
            *bytesReceived = pbIntMin(ra->slots->lengths[i], capacity);
            if (*bytesReceived > 0)
                std::memcpy(bytes, ra->slots->bytes[i], static_cast<size_t>(*bytesReceived));
            length = pbIntMin(ra->slots->senderLengths[i], kSockaddrRoom);
            std::memcpy(&sa, &ra->slots->senders[i], static_cast<size_t>(length));
        } else if (ra->streak >= 2 && capacity > 0 && capacity <= ReadAhead::kSlotBytes && readAheadFill(file, ra)) {
            --drops; // nothing was taken yet
            continue;
        } else {
            PB_INT error = 0;
            if (!unixFileTryRecvfrom(file, bytes, capacity, bytesReceived, reinterpret_cast<sockaddr *>(&sa), &length, 0,
                                     &error)) {
                ra->streak = 0;
                if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR)
                    return false;
                continue;
            }
            ++ra->streak;
        }
        // A steady sender: the same bytes make the same address.
        if (*reuse && length == ra->lastSenderLength && std::memcmp(&sa, &ra->lastSender, static_cast<size_t>(length)) == 0)
            return true;
        if (optionalHeld && *optionalHeld == *reuse)
            pbObjClear(optionalHeld);
        ra->lastSenderLength = 0;
        if (length > kSockaddrRoom ||
            !in___UdpAddressTryConvertFromSockaddr(reuse, reinterpret_cast<sockaddr *>(&sa), length)) {
            *bytesReceived = 0;
            pb::Ref<PB_STRING> w(pbStringCreateFromCstr(where, -1));
            trStreamTextFormatCstr(stream, "[%s()] in___UdpAddressTryConvertFromSockaddr(): false, datagram dropped", -1,
                                   w.get());
            continue;
        }
        std::memcpy(&ra->lastSender, &sa, static_cast<size_t>(length));
        ra->lastSenderLength = length;
        return true;
    }
    *bytesReceived = 0;
    return false;
}

} // namespace in_udp

#endif
