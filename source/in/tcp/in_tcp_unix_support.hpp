// Helpers the TCP socket implementations share: the stack snapshot, the scope id of a link-local
// stack address, socket addresses and error texts.
#ifndef IN_TCP_UNIX_SUPPORT_HPP
#define IN_TCP_UNIX_SUPPORT_HPP

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "in/base/in_address.h"
#include "in/base/in_stack.h"
#include "in/nw/in_nw_interface.h"
#include "in/qos/in_qos_options.h"
#include "in/qos/in_qos_stack.h"
#include "in/tcp/in_tcp_address.h"
#include "pb/pb_ref.hpp"
#include "tr/tr_anchor.h"
#include "tr/tr_stream.h"
#include "unix/unix_error.h"

namespace in_tcp {

// A failing call's text, taken before anything else can change errno.
inline PB_STRING *errnoText(int error) { return unixErrorErrnoToString(error); }

struct StackSnapshot {
    pb::Ref<IN_OPTIONS> options;
    pb::Ref<IN_ADDRESS> address;
    pb::Ref<IN_NW_INTERFACE> primary;
    PB_BOOL up = PB_FALSE;
};

inline StackSnapshot snapshot(IN_STACK *stack)
{
    StackSnapshot s;
    inStackConfiguration(stack, &s.options, &s.address, &s.primary, nullptr, &s.up);
    return s;
}

// Marks a socket with the QoS stack's TOS (IPv6: also the traffic class, which IP_TOS leaves at 0)
// and layer-2 priority, the priority last since setting the TOS resets it. A listener is marked too,
// so that its SYN-ACKs and resets carry the marking.
inline void markQos(IN_QOS_STACK *qosStack, int fd, bool v6)
{
    if (!qosStack)
        return;
    pb::Ref<IN_QOS_OPTIONS> qos(inQosStackOptions(qosStack));
    const int tos = static_cast<int>(inQosOptionsLayer3Tos(qos.get()) & 0xff);
    const int priority = static_cast<int>(inQosOptionsLayer2Pcp(qos.get()));
    ::setsockopt(fd, IPPROTO_IP, IP_TOS, &tos, sizeof tos);
    if (v6)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_TCLASS, &tos, sizeof tos);
    ::setsockopt(fd, SOL_SOCKET, SO_PRIORITY, &priority, sizeof priority);
}

inline bool needsScope(IN_ADDRESS *address) { return inAddressIsV6(address) && inAddressIsLinkLocalUnicast(address); }

// The scope id for the stack address: the primary interface's index for a link-local IPv6 address,
// else -1. False (with the trace text written, prefixed by where) when the index cannot be had.
inline bool resolveScope(TR_STREAM *stream, const char *where, const StackSnapshot &s, PB_INT *scopeId)
{
    *scopeId = -1;
    if (!needsScope(s.address.get()))
        return true;
    PB_INT index = -1;
    if (!s.primary || !in___NwInterfaceTryResolveInterfaceIndex(s.primary.get(), &index)) {
        trStreamSetNotable(stream);
        trStreamTextFormatCstr(stream, "[%s()] in___NwInterfaceTryResolveInterfaceIndex(): false", -1,
                               pb::Ref<PB_STRING>(pbStringCreateFromCstr(where, -1)).get());
        return false;
    }
    if (index < 0 || index >= (PB_INT(1) << 32)) {
        trStreamSetNotable(stream);
        trStreamTextFormatCstr(stream, "[%s()] IN_ADDRESS_SCOPE_ID_OK(): false", -1,
                               pb::Ref<PB_STRING>(pbStringCreateFromCstr(where, -1)).get());
        return false;
    }
    *scopeId = index;
    return true;
}

inline void sockaddrOf(IN_ADDRESS *address, PB_INT port, PB_INT scopeId, sockaddr_storage *sa, socklen_t *len)
{
    PB_INT length = 0;
    in___AddressConvertToSockaddrWithScopeId(address, reinterpret_cast<sockaddr *>(sa), &length, port,
                                             scopeId < 0 ? 0 : scopeId);
    *len = static_cast<socklen_t>(length);
}

inline int familyOf(IN_ADDRESS *address) { return inAddressIsV6(address) ? AF_INET6 : AF_INET; }

inline int newSocket(IN_ADDRESS *address)
{
    return ::socket(familyOf(address), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
}

// getsockname/getpeername into *ta; false with errno set (EAFNOSUPPORT for another family).
inline bool socketAddress(int fd, bool peer, IN_TCP_ADDRESS **ta)
{
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    const int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr *>(&sa), &len)
                        : ::getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
    if (rc != 0)
        return false;
    if (!in___TcpAddressTryConvertFromSockaddr(ta, reinterpret_cast<sockaddr *>(&sa), static_cast<PB_INT>(len))) {
        errno = EAFNOSUPPORT;
        return false;
    }
    return true;
}

inline void setFlagsProperty(TR_STREAM *stream, PB_INT flags);

} // namespace in_tcp

#include "in/tcp/in_tcp_flags.h"

inline void in_tcp::setFlagsProperty(TR_STREAM *stream, PB_INT flags)
{
    pb::Ref<PB_STRING> text(inTcpFlagsToString(flags));
    trStreamSetPropertyCstrString(stream, "inTcpFlags", -1, text.get());
}

#endif
