#include "in/udp/in_udp_mcast_unix.h"

#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "in/in_module.h"
#include "in/nw/in_nw_interface_state.h"
#include "in/nw/in_nw_interface_status.h"
#include "in/udp/in_udp_flags.h"
#include "in/udp/in_udp_unix_support.hpp"
#include "pb/pb_mem.h"
#include "pb/pb_monitor.h"
#include "pb/pb_process.h"
#include "pb/pb_signal.h"

#ifndef IPV6_MULTICAST_ALL
#define IPV6_MULTICAST_ALL 29
#endif

struct IN___UDP_MCAST_UNIX_CLOSURE {
    PB___OBJ_HEADER header;
    TR_STREAM *stream;
    PB_PROCESS *process;
    PB_SIGNALABLE *signalable;
    IN_STACK *stack;
    IN_OPTIONS *options;
    IN_NW_INTERFACE *interface;
    IN_UDP_ADDRESS *address;
    PB_INT flags;
    PB_SIGNAL *errorSignal;
    UNIX_FILE *file;
    PB_MONITOR *receiveMonitor;
    IN_UDP_ADDRESS *receiveAddress;
    in_udp::ReadAhead readAhead; // guarded by receiveMonitor
};

typedef struct IN___UDP_MCAST_UNIX_CLOSURE Closure;

namespace {

void closureFree(PB_OBJ *obj)
{
    auto *c = reinterpret_cast<Closure *>(obj);
    pbObjClear(&c->file);
    pbObjClear(&c->receiveAddress);
    in_udp::readAheadFree(&c->readAhead);
    pbObjClear(&c->receiveMonitor);
    pbObjClear(&c->errorSignal);
    pbObjClear(&c->address);
    pbObjClear(&c->interface);
    pbObjClear(&c->options);
    pbObjClear(&c->stack);
    pbObjClear(&c->signalable);
    pbObjClear(&c->process);
    pbObjClear(&c->stream);
}

} // namespace

PB_SORT_DEFINE(in___sort_IN___UDP_MCAST_UNIX_CLOSURE, &in___module, "IN___UDP_MCAST_UNIX_CLOSURE", closureFree, nullptr,
               nullptr);

namespace {

Closure *closureOf(PB_OBJ *obj)
{
    PB_ASSERT(obj && pbObjSort(obj) == &in___sort_IN___UDP_MCAST_UNIX_CLOSURE);
    return reinterpret_cast<Closure *>(obj);
}

void assertError(Closure *c, const char *text)
{
    trStreamSetNotable(c->stream);
    trStreamTextCstr(c->stream, text, -1);
    pbSignalAssert(c->errorSignal);
}

void in___UdpMcastUnixClosureProcessFunc(PB_OBJ *obj)
{
    Closure *c = closureOf(obj);
    if (pbSignalAsserted(c->errorSignal))
        return;
    if (unixFilePollError(c->file)) {
        assertError(c, "[in___UdpMcastUnixClosureProcessFunc()] unixFilePollError(): true");
        return;
    }
    unixFilePollErrorAddSignalable(c->file, c->signalable);
    inNwInterfaceUpdateAddSignalable(c->interface, c->signalable);
    pb::Ref<IN_NW_INTERFACE_STATE> state(inNwInterfaceState(c->interface));
    if (inNwInterfaceStateEnd(state.get())) {
        assertError(c, "[in___UdpMcastUnixClosureProcessFunc()] inNwInterfaceStateEnd(): true");
    } else if (inNwInterfaceStateHasStatus(state.get()) &&
               inNwInterfaceStateStatus(state.get()) == IN_NW_INTERFACE_STATUS_DOWN) {
        assertError(c, "[in___UdpMcastUnixClosureProcessFunc()] inNwInterfaceStateStatus(): IN_NW_INTERFACE_STATUS_DOWN");
    }
}

// --- peer functions

void haltFunc(PB_OBJ *obj)
{
    Closure *c = closureOf(obj);
    trStreamTextCstr(c->stream, "[in___UdpMcastUnixClosureHaltFunc()]", -1);
    pbProcessHalt(c->process);
    unixFilePollErrorDelSignalable(c->file, c->signalable);
    inNwInterfaceUpdateDelSignalable(c->interface, c->signalable);
}

void traceCompleteAnchorFunc(PB_OBJ *obj, TR_ANCHOR *anchor) { trAnchorComplete(anchor, closureOf(obj)->stream); }

void configurationFunc(PB_OBJ *obj, IN_STACK **stack, IN_NW_INTERFACE **interface, IN_UDP_ADDRESS **address,
                       PB_INT *flags)
{
    Closure *c = closureOf(obj);
    if (stack)
        pbObjSet(stack, c->stack);
    if (interface)
        pbObjSet(interface, c->interface);
    if (address)
        pbObjSet(address, c->address);
    if (flags)
        *flags = c->flags;
}

PB_BOOL errorFunc(PB_OBJ *obj) { return pbSignalAsserted(closureOf(obj)->errorSignal); }
void errorAddFunc(PB_OBJ *obj, PB_SIGNALABLE *s) { pbSignalAddSignalable(closureOf(obj)->errorSignal, s); }
void errorDelFunc(PB_OBJ *obj, PB_SIGNALABLE *s) { pbSignalDelSignalable(closureOf(obj)->errorSignal, s); }

PB_BOOL receiveBytesFunc(PB_OBJ *obj, IN_UDP_ADDRESS **sender, void *bytes, PB_INT capacity, PB_INT *bytesReceived)
{
    Closure *c = closureOf(obj);
    pbObjClear(sender);
    *bytesReceived = 0;
    pb::MonitorGuard lock(c->receiveMonitor);
    if (!in_udp::receiveDatagram(c->stream, "in___UdpMcastUnixClosureReceiveBytesFunc", c->file, &c->readAhead, &c->receiveAddress,
                                 bytes, capacity, bytesReceived))
        return PB_FALSE;
    pbObjRetain(c->receiveAddress);
    *sender = c->receiveAddress;
    return PB_TRUE;
}

void receiveAddFunc(PB_OBJ *obj, PB_ALERTABLE *a) { unixFilePollReadAddAlertable(closureOf(obj)->file, a); }
void receiveDelFunc(PB_OBJ *obj, PB_ALERTABLE *a) { unixFilePollReadDelAlertable(closureOf(obj)->file, a); }

// --- set-up

bool failErrno(Closure *c, const char *format, int error)
{
    trStreamSetNotable(c->stream);
    trStreamTextFormatCstr(c->stream, format, -1, unixErrorErrnoToString(error));
    return false;
}

// Opens, binds and joins the socket and makes the file. False with the text written.
bool createSocket(Closure *c)
{
    pb::Ref<IN_ADDRESS> group(inUdpAddressAddress(c->address));
    const bool v6 = inAddressIsV6(group.get());
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 17);
    if (fd < 0)
        return failErrno(c, "[in___UdpMcastUnixClosureTryCreateSocket()] socket(): -1, error: %~s", errno);
    auto closeFail = [&](const char *format, int error) {
        ::close(fd);
        return failErrno(c, format, error);
    };
    const int one = 1, zero = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);

    // The index first: a link-local group can only be bound with it.
    pb::Ref<PB_STRING> name(inNwInterfaceIdentifier(c->interface));
    char ifname[IF_NAMESIZE + 1] = {};
    {
        PB_INT length = 0;
        char *text = pbStringConvertToCstr(name.get(), &length);
        if (length > 0 && length <= IF_NAMESIZE)
            std::memcpy(ifname, text, static_cast<size_t>(length));
        pbMemFree(text);
    }
    const unsigned index = ifname[0] ? ::if_nametoindex(ifname) : 0;
    if (index == 0) {
        ::close(fd);
        trStreamSetNotable(c->stream);
        trStreamTextCstr(c->stream, "[in___UdpMcastUnixClosureTryCreateSocket()] if_nametoindex(): 0", -1);
        return false;
    }

    sockaddr_in6 sa{};
    PB_INT length = 0;
    in___UdpAddressConvertToSockaddr(c->address, reinterpret_cast<sockaddr *>(&sa), &length);
    // Scope 2 (link-local) in the group's flags-and-scope byte.
    if (v6 && sa.sin6_addr.s6_addr[0] == 0xff && (sa.sin6_addr.s6_addr[1] & 0x0f) == 0x02)
        sa.sin6_scope_id = index;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&sa), static_cast<socklen_t>(length)) != 0)
        return closeFail("[in___UdpMcastUnixClosureTryCreateSocket()] bind(): -1, error: %~s", errno);

    if (!v6) {
        ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &zero, sizeof zero);
    } else {
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_ALL, &zero, sizeof zero);
        if (::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, ifname, static_cast<socklen_t>(std::strlen(ifname))) != 0) {
            const int error = errno;
            trStreamTextFormatCstr(c->stream,
                                   "[in___UdpMcastUnixClosureTryCreateSocket()] setsockopt(SO_BINDTODEVICE): -1, error: %~s, "
                                   "datagrams of other interfaces may arrive",
                                   -1, unixErrorErrnoToString(error));
        }
    }

    group_req request{};
    request.gr_interface = index;
    std::memcpy(&request.gr_group, &sa, static_cast<size_t>(length));
    if (::setsockopt(fd, v6 ? IPPROTO_IPV6 : IPPROTO_IP, MCAST_JOIN_GROUP, &request, sizeof request) != 0)
        return closeFail("[in___UdpMcastUnixClosureTryCreateSocket()] setsockopt(): -1, error: %~s", errno);

    c->file = unixFileCreate(fd, UNIX_FILE_FLAG_POLL_READ | UNIX_FILE_FLAG_POLL_ERROR | UNIX_FILE_FLAG_DATAGRAM);
    return true;
}

} // namespace

IN_UDP_MCAST_PEER *in___UdpMcastUnixTryCreate(IN_STACK *stack, IN_UDP_ADDRESS *address, PB_INT flags,
                                             TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(stack);
    PB_ASSERT(address);
    flags = inUdpFlagsNormalize(flags);
    PB_ASSERT(!(flags & IN_UDP_FLAG_NO_RECEIVE));
    {
        pb::Ref<IN_ADDRESS> group(inUdpAddressAddress(address));
        PB_ASSERT(inAddressIsMulticast(group.get()));
    }

    auto *c = static_cast<Closure *>(pb___ObjCreate(sizeof(Closure), &in___sort_IN___UDP_MCAST_UNIX_CLOSURE));
    pb::Ref<PB_OBJ> hold(reinterpret_cast<PB_OBJ *>(c));
    c->process = pb___ProcessCreate(0, in___UdpMcastUnixClosureProcessFunc, reinterpret_cast<PB_OBJ *>(c),
                                    "in___UdpMcastUnixClosureProcessFunc");
    c->signalable = pbSignalableCreateWithProcess(c->process);
    c->errorSignal = pbSignalCreate();
    c->receiveMonitor = pbMonitorCreate();
    pbObjSet(&c->stack, stack);
    pbObjSet(&c->address, address);
    c->flags = flags;
    c->stream = trStreamCreateCstr("IN___UDP_MCAST_UNIX", -1);
    if (optionalAnchor)
        trAnchorComplete(optionalAnchor, c->stream);
    // The process holds the closure until halted.
    auto fail = [&]() -> IN_UDP_MCAST_PEER * {
        pbProcessHalt(c->process);
        return nullptr;
    };

    PB_BOOL up = PB_FALSE;
    inStackConfiguration(stack, &c->options, nullptr, &c->interface, nullptr, &up);
    if (!up) {
        trStreamSetNotable(c->stream);
        trStreamTextCstr(c->stream, "[in___UdpMcastUnixTryCreate()] inStackConfiguration(), up: false", -1);
        return fail();
    }
    if (!c->interface) {
        trStreamSetNotable(c->stream);
        trStreamTextCstr(c->stream, "[in___UdpMcastUnixTryCreate()] inStackConfiguration(), primaryInterface: null", -1);
        return fail();
    }
    {
        pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(c->stream, 9));
        inNwInterfaceTraceCompleteAnchor(c->interface, anchor.get());
    }
    if (!createSocket(c))
        return fail();
    {
        pb::Ref<PB_STRING> text(inUdpAddressToString(address));
        pb::Ref<PB_STRING> flagsText(inUdpFlagsToString(flags));
        trStreamSetPropertyCstrString(c->stream, "inMcastUdpAddress", -1, text.get());
        trStreamSetPropertyCstrString(c->stream, "inUdpFlags", -1, flagsText.get());
    }
    pbProcessSchedule(c->process);
    return inUdpMcastPeerCreate(reinterpret_cast<PB_OBJ *>(c), haltFunc, traceCompleteAnchorFunc, configurationFunc,
                                errorFunc, errorAddFunc, errorDelFunc, receiveBytesFunc, receiveAddFunc,
                                receiveDelFunc);
}
