#include "in/udp/in_udp_channel_unix.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "in/in_module.h"
#include "in/base/in_options.h"
#include "in/nw/in_nw_interface.h"
#include "in/udp/in_udp_flags.h"
#include "in/udp/in_udp_options.h"
#include "in/udp/in_udp_port_range.h"
#include "in/udp/in_udp_unix_support.hpp"
#include "pb/pb_mem.h"
#include "pb/pb_monitor.h"
#include "pb/pb_random.h"

struct IN___UDP_CHANNEL_UNIX_CLOSURE {
    PB___OBJ_HEADER header;
    TR_STREAM *stream;
    IN_STACK *stack;
    IN_QOS_STACK *qosStack;
    IN_OPTIONS *options;
    IN_UDP_ADDRESS *fixLocalAddress;
    PB_INT flags;
    UNIX_FILE *file;
    PB_INT scopeId; // of a link-local stack address, else 0; also used for link-local destinations
    // Send path, guarded by sendMonitor: the last destination (held, so its memory cannot be reused
    // for another object while cached) and its socket address.
    PB_MONITOR *sendMonitor;
    IN_UDP_ADDRESS *lastRemoteAddress;
    sockaddr_in6 lastRemoteSockaddr;
    PB_INT lastRemoteSockaddrLength;
    // Receive path, guarded by receiveMonitor: the reusable sender object.
    PB_MONITOR *receiveMonitor;
    IN_UDP_ADDRESS *receiveAddress;
    in_udp::ReadAhead readAhead;
};

typedef struct IN___UDP_CHANNEL_UNIX_CLOSURE Closure;

namespace {

void closureFree(PB_OBJ *obj)
{
    auto *c = reinterpret_cast<Closure *>(obj);
    pbObjClear(&c->file);
    pbObjClear(&c->receiveAddress);
    in_udp::readAheadFree(&c->readAhead);
    pbObjClear(&c->receiveMonitor);
    pbObjClear(&c->lastRemoteAddress);
    pbObjClear(&c->sendMonitor);
    pbObjClear(&c->fixLocalAddress);
    pbObjClear(&c->options);
    pbObjClear(&c->qosStack);
    pbObjClear(&c->stack);
    pbObjClear(&c->stream);
}

} // namespace

PB_SORT_DEFINE(in___sort_IN___UDP_CHANNEL_UNIX_CLOSURE, &in___module, "IN___UDP_CHANNEL_UNIX_CLOSURE", closureFree,
               nullptr, nullptr);

namespace {

PB_MONITOR *rtpRtcpMonitor = static_cast<PB_MONITOR *>(PB___INVALID_PTR);

Closure *closureOf(PB_OBJ *obj)
{
    PB_ASSERT(obj && pbObjSort(obj) == &in___sort_IN___UDP_CHANNEL_UNIX_CLOSURE);
    return reinterpret_cast<Closure *>(obj);
}

// --- peer functions

void haltFunc(PB_OBJ *) {}

void traceCompleteAnchorFunc(PB_OBJ *obj, TR_ANCHOR *anchor) { trAnchorComplete(anchor, closureOf(obj)->stream); }

void configurationFunc(PB_OBJ *obj, IN_STACK **stack, IN_UDP_ADDRESS **localAddress, PB_INT *flags)
{
    Closure *c = closureOf(obj);
    if (stack)
        pbObjSet(stack, c->stack);
    if (localAddress)
        pbObjSet(localAddress, c->fixLocalAddress);
    if (flags)
        *flags = c->flags;
}

PB_BOOL errorFunc(PB_OBJ *obj) { return unixFilePollError(closureOf(obj)->file); }
void errorAddFunc(PB_OBJ *obj, PB_SIGNALABLE *s) { unixFilePollErrorAddSignalable(closureOf(obj)->file, s); }
void errorDelFunc(PB_OBJ *obj, PB_SIGNALABLE *s) { unixFilePollErrorDelSignalable(closureOf(obj)->file, s); }
PB_BOOL mappedFunc(PB_OBJ *) { return PB_TRUE; }
void mappedAddFunc(PB_OBJ *, PB_SIGNALABLE *s) { pb___SignalableSignal(s); }
void mappedDelFunc(PB_OBJ *, PB_SIGNALABLE *) {}
IN_UDP_ADDRESS *mappedLocalAddressFunc(PB_OBJ *obj)
{
    Closure *c = closureOf(obj);
    pbObjRetain(c->fixLocalAddress);
    return c->fixLocalAddress;
}

void sendBytesFunc(PB_OBJ *obj, IN_UDP_ADDRESS *remoteAddress, const void *bytes, PB_INT byteCount)
{
    Closure *c = closureOf(obj);
    pb::MonitorGuard lock(c->sendMonitor);
    if (remoteAddress != c->lastRemoteAddress) {
        if (!c->lastRemoteAddress || pbObjCompare(reinterpret_cast<PB_OBJ *>(remoteAddress),
                                                  reinterpret_cast<PB_OBJ *>(c->lastRemoteAddress)) != 0) {
            pb::Ref<IN_ADDRESS> address(inUdpAddressAddress(remoteAddress));
            in___AddressConvertToSockaddrWithScopeId(address.get(), reinterpret_cast<sockaddr *>(&c->lastRemoteSockaddr),
                                                     &c->lastRemoteSockaddrLength, inUdpAddressPort(remoteAddress),
                                                     c->scopeId);
        }
        pbObjSet(&c->lastRemoteAddress, remoteAddress);
    }
    PB_INT sent = 0;
    // A datagram the socket does not take is lost, as UDP allows.
    unixFileTrySendto(c->file, bytes, byteCount, &sent, reinterpret_cast<sockaddr *>(&c->lastRemoteSockaddr),
                      c->lastRemoteSockaddrLength, 0, nullptr);
}

PB_BOOL receiveBytesFunc(PB_OBJ *obj, IN_UDP_ADDRESS **remoteAddress, void *bytes, PB_INT capacity,
                         PB_INT *bytesReceived)
{
    Closure *c = closureOf(obj);
    *bytesReceived = 0;
    if (c->flags & IN_UDP_FLAG_NO_RECEIVE) {
        pbObjClear(remoteAddress);
        return PB_FALSE;
    }
    pb::MonitorGuard lock(c->receiveMonitor);
    // A caller that hands back the sender of its last datagram keeps that reference when the sender
    // is unchanged: no release and retain per datagram.
    if (!in_udp::receiveDatagram(c->stream, "in___UdpChannelUnixClosureReceiveBytesFunc", c->file, &c->readAhead, &c->receiveAddress,
                                 bytes, capacity, bytesReceived, remoteAddress)) {
        pbObjClear(remoteAddress);
        return PB_FALSE;
    }
    if (*remoteAddress != c->receiveAddress)
        pbObjSet(remoteAddress, c->receiveAddress);
    return PB_TRUE;
}

void receiveAddFunc(PB_OBJ *obj, PB_ALERTABLE *a)
{
    Closure *c = closureOf(obj);
    if (!(c->flags & IN_UDP_FLAG_NO_RECEIVE))
        unixFilePollReadAddAlertable(c->file, a);
}
void receiveDelFunc(PB_OBJ *obj, PB_ALERTABLE *a) { unixFilePollReadDelAlertable(closureOf(obj)->file, a); }

// --- set-up

void notable(TR_STREAM *stream) { trStreamSetNotable(stream); }

bool bindPort(int fd, IN_ADDRESS *address, PB_INT port, PB_INT scopeId, int *error)
{
    sockaddr_in6 sa{};
    PB_INT length = 0;
    in___AddressConvertToSockaddrWithScopeId(address, reinterpret_cast<sockaddr *>(&sa), &length, port, scopeId);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&sa), static_cast<socklen_t>(length)) == 0)
        return true;
    *error = errno;
    return false;
}

// Opens, marks and binds the socket and makes the file. False with the text written.
bool createSocket(Closure *c, IN_ADDRESS *stackAddress, PB_INT optionalLocalPort)
{
    const bool v6 = inAddressIsV6(stackAddress);
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 17);
    if (fd < 0) {
        const int error = errno;
        notable(c->stream);
        trStreamTextFormatCstr(c->stream, "[in___UdpChannelUnixClosureTryCreateSocket()] socket(): -1, error: %~s", -1,
                               unixErrorErrnoToString(error));
        return false;
    }
    const int one = 1, zero = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &zero, sizeof zero);
    if (c->flags & IN_UDP_FLAG_NO_RECEIVE)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &zero, sizeof zero);
    in_udp::markQos(fd, c->qosStack, v6);

    pb::Ref<IN_UDP_OPTIONS> udp(inOptionsUdpOptions(c->options));
    pb::Ref<IN_UDP_PORT_RANGE> range(inUdpOptionsPortRange(udp.get()));
    int error = 0;
    if (optionalLocalPort != IN_UDP_PORT_INVALID || !range) {
        if (!bindPort(fd, stackAddress, optionalLocalPort == IN_UDP_PORT_INVALID ? 0 : optionalLocalPort, c->scopeId,
                      &error)) {
            ::close(fd);
            notable(c->stream);
            trStreamTextFormatCstr(c->stream, "[in___UdpChannelUnixClosureTryCreateSocket()] bind(): -1, error: %~s", -1,
                                   unixErrorErrnoToString(error));
            return false;
        }
    } else {
        const PB_INT first = inUdpPortRangeFirstPort(range.get());
        const PB_INT count = inUdpPortRangeCount(range.get());
        const PB_INT last = pbIntMin(first + count - 1, 65535);
        // A range clipped at 65535 holds fewer ports than its count: each is tried once.
        const PB_INT tries = count > 0 ? pbIntMin(count, last - first + 1) : 0;
        PB_INT port = tries > 0 ? pbRandomNonNegativeIntRange(first, last) : first;
        bool bound = false;
        for (PB_INT i = 0; i < tries && !bound; ++i) {
            bound = bindPort(fd, stackAddress, port, c->scopeId, &error);
            port = port >= last ? first : port + 1;
        }
        if (!bound) {
            ::close(fd);
            notable(c->stream);
            trStreamTextFormatCstr(c->stream, "[in___UdpChannelUnixClosureTryCreateSocket()] bind(): -1, portRange: %i-%i",
                                   -1, first, last);
            return false;
        }
    }
    sockaddr_in6 sa{};
    socklen_t length = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &length) != 0) {
        error = errno;
        ::close(fd);
        notable(c->stream);
        trStreamTextFormatCstr(c->stream, "[in___UdpChannelUnixClosureTryCreateSocket()] getsockname(): -1, error: %~s",
                               -1, unixErrorErrnoToString(error));
        return false;
    }
    if (!in___UdpAddressTryConvertFromSockaddr(&c->fixLocalAddress, reinterpret_cast<sockaddr *>(&sa),
                                               static_cast<PB_INT>(length))) {
        ::close(fd);
        notable(c->stream);
        trStreamTextCstr(c->stream, "[in___UdpChannelUnixClosureTryCreateSocket()] in___UdpAddressTryConvertFromSockaddr(): false", -1);
        return false;
    }
    PB_INT fileFlags = UNIX_FILE_FLAG_POLL_ERROR | UNIX_FILE_FLAG_DATAGRAM | UNIX_FILE_FLAG_SEND;
    // A channel that never receives does not want read readiness reported.
    if (!(c->flags & IN_UDP_FLAG_NO_RECEIVE))
        fileFlags |= UNIX_FILE_FLAG_POLL_READ;
    c->file = unixFileCreate(fd, fileFlags);
    return true;
}

} // namespace

IN_UDP_CHANNEL_PEER *in___UdpChannelUnixTryCreate(IN_STACK *stack, IN_QOS_STACK *optionalQosStack,
                                                 PB_INT optionalLocalPort, PB_INT flags, TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(stack);
    PB_ASSERT(optionalLocalPort == IN_UDP_PORT_INVALID || IN_UDP_PORT_OK(optionalLocalPort));

    auto *c = static_cast<Closure *>(pb___ObjCreate(sizeof(Closure), &in___sort_IN___UDP_CHANNEL_UNIX_CLOSURE));
    pb::Ref<PB_OBJ> hold(reinterpret_cast<PB_OBJ *>(c));
    pbObjSet(&c->stack, stack);
    pbObjSet(&c->qosStack, optionalQosStack);
    c->flags = inUdpFlagsNormalize(flags);
    c->sendMonitor = pbMonitorCreate();
    c->receiveMonitor = pbMonitorCreate();
    c->stream = trStreamCreateCstr("IN___UDP_CHANNEL_UNIX", -1);
    if (optionalAnchor)
        trAnchorComplete(optionalAnchor, c->stream);

    pb::Ref<IN_ADDRESS> stackAddress;
    pb::Ref<IN_NW_INTERFACE> primary;
    PB_BOOL up = PB_FALSE;
    inStackConfiguration(stack, &c->options, &stackAddress, &primary, nullptr, &up);
    if (!up || !stackAddress) {
        notable(c->stream);
        trStreamTextFormatCstr(c->stream, "[in___UdpChannelUnixTryCreate()] inStackConfiguration(), up: %b, localAddress: %o",
                               -1, up, stackAddress.get());
        return nullptr;
    }
    if (inAddressIsV6(stackAddress.get()) && inAddressIsLinkLocalUnicast(stackAddress.get()) && primary) {
        pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(c->stream, 9));
        inNwInterfaceTraceCompleteAnchor(primary.get(), anchor.get());
        PB_INT index = -1;
        if (!in___NwInterfaceTryResolveInterfaceIndex(primary.get(), &index)) {
            notable(c->stream);
            trStreamTextCstr(c->stream, "[in___UdpChannelUnixClosureTryCreateSocket()] in___NwInterfaceTryResolveInterfaceIndex(): false", -1);
            return nullptr;
        }
        if (index < 0 || index > 4294967295LL) {
            notable(c->stream);
            trStreamTextCstr(c->stream, "[in___UdpChannelUnixClosureTryCreateSocket()] IN_ADDRESS_SCOPE_ID_OK(): false", -1);
            return nullptr;
        }
        c->scopeId = index;
    }
    if (!createSocket(c, stackAddress.get(), optionalLocalPort))
        return nullptr;
    {
        pb::Ref<PB_STRING> local(inUdpAddressToString(c->fixLocalAddress));
        pb::Ref<PB_STRING> flagsText(inUdpFlagsToString(c->flags));
        trStreamSetPropertyCstrString(c->stream, "inLocalUdpAddress", -1, local.get());
        trStreamSetPropertyCstrString(c->stream, "inUdpFlags", -1, flagsText.get());
    }
    return inUdpChannelPeerCreate(reinterpret_cast<PB_OBJ *>(c), haltFunc, traceCompleteAnchorFunc, configurationFunc,
                                  errorFunc, errorAddFunc, errorDelFunc, mappedFunc, mappedAddFunc, mappedDelFunc,
                                  mappedLocalAddressFunc, sendBytesFunc, receiveBytesFunc, receiveAddFunc,
                                  receiveDelFunc);
}

namespace {

// The peer's local port; *address (released first) gets its IP address.
PB_INT peerPort(IN_UDP_CHANNEL_PEER *peer, IN_ADDRESS **address)
{
    pb::Ref<IN_UDP_ADDRESS> local;
    inUdpChannelPeerConfiguration(peer, nullptr, &local, nullptr);
    pbObjRelease(*address);
    *address = inUdpAddressAddress(local.get());
    return inUdpAddressPort(local.get());
}

void linkPeer(TR_STREAM *stream, IN_UDP_CHANNEL_PEER *peer, const char *annotation)
{
    pb::Ref<TR_ANCHOR> anchor(trAnchorCreateWithAnnotationCstr(stream, 10, annotation, -1));
    inUdpChannelPeerTraceCompleteAnchor(peer, anchor.get());
}

} // namespace

PB_BOOL in___UdpChannelUnixTryCreateRtpRtcp(IN_UDP_CHANNEL_PEER **rtpPeer, IN_UDP_CHANNEL_PEER **rtcpPeer,
                                            IN_STACK *stack, IN_QOS_STACK *optionalQosStack, PB_INT flags,
                                            TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(rtpPeer);
    PB_ASSERT(rtcpPeer);
    PB_ASSERT(stack);
    PB_ASSERT(rtpRtcpMonitor != PB___INVALID_PTR);
    pbObjClear(rtpPeer);
    pbObjClear(rtcpPeer);
    // Held candidates stay bound until the allocation is over, so that each new one lands elsewhere;
    // they close when the list goes, after the monitor is left.
    std::vector<pb::Ref<IN_UDP_CHANNEL_PEER>> held;
    pb::MonitorGuard lock(rtpRtcpMonitor);
    pb::Ref<TR_STREAM> stream(trStreamCreateCstr("in___UdpChannelUnixTryCreateRtpRtcp()", -1));
    if (optionalAnchor)
        trAnchorComplete(optionalAnchor, stream.get());
    auto fail = [&](const char *text) {
        trStreamSetNotable(stream.get());
        trStreamTextCstr(stream.get(), text, -1);
        return PB_FALSE;
    };

    pb::Ref<IN_OPTIONS> options;
    pb::Ref<IN_ADDRESS> stackAddress;
    PB_BOOL up = PB_FALSE;
    inStackConfiguration(stack, &options, &stackAddress, nullptr, nullptr, &up);
    if (!up || !stackAddress) {
        trStreamSetNotable(stream.get());
        trStreamTextFormatCstr(stream.get(),
                               "[in___UdpChannelUnixTryCreateRtpRtcp()] inStackConfiguration(), up: %b, localAddress: %o",
                               -1, up, stackAddress.get());
        return PB_FALSE;
    }
    pb::Ref<IN_UDP_OPTIONS> udp(inOptionsUdpOptions(options.get()));
    pb::Ref<IN_UDP_PORT_RANGE> range(inUdpOptionsPortRange(udp.get()));

    pb::Ref<IN_UDP_CHANNEL_PEER> candidate, partner;
    PB_INT candidatePort = 0;
    for (;;) {
        if (held.size() > 100)
            return fail("[in___UdpChannelUnixTryCreateRtpRtcp()] Failed to set up consecutive RTP/RTCP ports.");
        {
            pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(stream.get(), 10));
            candidate.reset(in___UdpChannelUnixTryCreate(stack, optionalQosStack, IN_UDP_PORT_INVALID, flags, anchor.get()));
        }
        if (!candidate)
            return fail("[in___UdpChannelUnixTryCreateRtpRtcp()] in___UdpChannelUnixTryCreate(): null");
        pb::Ref<IN_ADDRESS> ina;
        candidatePort = peerPort(candidate.get(), &ina);
        if (!inAddressEquals(ina.get(), stackAddress.get()))
            return fail("[in___UdpChannelUnixTryCreateRtpRtcp()] ina != stackAddress");
        const PB_INT partnerPort = (candidatePort & 1) ? candidatePort - 1 : candidatePort + 1;
        bool inRange = IN_UDP_PORT_OK(partnerPort);
        if (inRange && range) {
            const PB_INT first = inUdpPortRangeFirstPort(range.get());
            inRange = first <= partnerPort && partnerPort < first + inUdpPortRangeCount(range.get());
        }
        if (inRange) {
            pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(stream.get(), 10));
            partner.reset(in___UdpChannelUnixTryCreate(stack, optionalQosStack, partnerPort, flags, anchor.get()));
            if (partner)
                break;
        }
        held.push_back(std::move(candidate));
    }
    {
        pb::Ref<IN_ADDRESS> ina;
        peerPort(partner.get(), &ina);
        if (!inAddressEquals(ina.get(), stackAddress.get()))
            return fail("[in___UdpChannelUnixTryCreateRtpRtcp()] ina != stackAddress");
    }
    if (candidatePort & 1)
        std::swap(candidate, partner);
    linkPeer(stream.get(), candidate.get(), "inUdpChannelRtp");
    linkPeer(stream.get(), partner.get(), "inUdpChannelRtcp");
    *rtpPeer = candidate.detach();
    *rtcpPeer = partner.detach();
    return PB_TRUE;
}

PB_INT in___UdpChannelUnixPeerDescriptor(IN_UDP_CHANNEL_PEER *peer)
{
    PB_OBJ *closure = in___UdpChannelPeerClosure(peer);
    if (!closure || pbObjSort(closure) != &in___sort_IN___UDP_CHANNEL_UNIX_CLOSURE)
        return -1;
    return unixFileDescriptor(closureOf(closure)->file);
}

void in___UdpChannelUnixStartup(void) { rtpRtcpMonitor = pbMonitorCreate(); }

void in___UdpChannelUnixShutdown(void)
{
    pbObjRelease(rtpRtcpMonitor);
    rtpRtcpMonitor = static_cast<PB_MONITOR *>(PB___INVALID_PTR);
}
