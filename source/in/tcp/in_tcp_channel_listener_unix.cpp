#include "in/tcp/in_tcp_channel_listener_unix.h"

#include "in/in_module.h"
#include "in/tcp/in_tcp_channel_proposal_unix.h"
#include "in/tcp/in_tcp_flags.h"
#include "in/tcp/in_tcp_options.h"
#include "in/tcp/in_tcp_port_range.h"
#include "in/tcp/in_tcp_unix_support.hpp"
#include "pb/pb_alertable.h"
#include "pb/pb_mem.h"
#include "pb/pb_monitor.h"
#include "pb/pb_process.h"
#include "pb/pb_random.h"
#include "pb/pb_timer.h"
#include "pb/pb_vector.h"
#include "unix/unix_file.h"

struct IN___TCP_CHANNEL_LISTENER_UNIX_CLOSURE {
    PB___OBJ_HEADER header;
    TR_STREAM *stream;
    PB_MONITOR *monitor;
    PB_PROCESS *process; // ends a back-off
    PB_TIMER *timer;
    IN_STACK *stack;
    IN_QOS_STACK *qosStack;
    IN_OPTIONS *options;
    IN_TCP_ADDRESS *localAddress;
    PB_INT flags;
    UNIX_FILE *file;
    // Guarded by monitor.
    PB_INT backoff;        // ms of the current pause, 0 when none was needed since the last accept
    PB_BOOL backingOff;    // a pause runs: no accept, registrations are held in waiting
    PB_BOOL backoffTraced; // the failure was written once for this series
    PB_VECTOR *waiting;    // alertables registered during a pause
};

typedef struct IN___TCP_CHANNEL_LISTENER_UNIX_CLOSURE Closure;

namespace {

void closureFree(PB_OBJ *obj)
{
    auto *c = reinterpret_cast<Closure *>(obj);
    pbObjClear(&c->waiting);
    pbObjClear(&c->file);
    pbObjClear(&c->localAddress);
    pbObjClear(&c->options);
    pbObjClear(&c->qosStack);
    pbObjClear(&c->stack);
    pbObjClear(&c->timer);
    pbObjClear(&c->process);
    pbObjClear(&c->monitor);
    pbObjClear(&c->stream);
}

} // namespace

PB_SORT_DEFINE(in___sort_IN___TCP_CHANNEL_LISTENER_UNIX_CLOSURE, &in___module, "IN___TCP_CHANNEL_LISTENER_UNIX_CLOSURE",
               closureFree, nullptr, nullptr);

namespace {

PB_MONITOR *pairMonitor = static_cast<PB_MONITOR *>(PB___INVALID_PTR);

Closure *closureOf(PB_OBJ *obj)
{
    PB_ASSERT(obj && pbObjSort(obj) == &in___sort_IN___TCP_CHANNEL_LISTENER_UNIX_CLOSURE);
    return reinterpret_cast<Closure *>(obj);
}

// The pause is over: hand the held registrations on, so their owners try again.
void in___TcpChannelListenerUnixClosureProcessFunc(PB_OBJ *obj)
{
    Closure *c = closureOf(obj);
    pb::Ref<PB_VECTOR> wake;
    {
        pb::MonitorGuard lock(c->monitor);
        if (!c->backingOff)
            return;
        c->backingOff = PB_FALSE;
        wake.reset(c->waiting);
        c->waiting = pbVectorCreate();
    }
    for (PB_INT i = 0; i < pbVectorLength(wake.get()); ++i)
        pb___AlertableAlert(reinterpret_cast<PB_ALERTABLE *>(pbVectorPeekAt(wake.get(), i)));
}

void haltFunc(PB_OBJ *obj)
{
    Closure *c = closureOf(obj);
    trStreamTextCstr(c->stream, "[in___TcpChannelListenerUnixClosureHaltFunc()]", -1);
    pbTimerUnschedule(c->timer);
    pbProcessHalt(c->process);
    pb::MonitorGuard lock(c->monitor);
    pbVectorClear(&c->waiting);
}

void traceCompleteAnchorFunc(PB_OBJ *obj, TR_ANCHOR *anchor) { trAnchorComplete(anchor, closureOf(obj)->stream); }

void configurationFunc(PB_OBJ *obj, IN_STACK **stack, IN_TCP_ADDRESS **localAddress, PB_INT *flags)
{
    Closure *c = closureOf(obj);
    if (stack)
        pbObjSet(stack, c->stack);
    if (localAddress)
        pbObjSet(localAddress, c->localAddress);
    if (flags)
        *flags = c->flags;
}

PB_BOOL errorFunc(PB_OBJ *obj) { return unixFilePollError(closureOf(obj)->file); }
void errorAddFunc(PB_OBJ *obj, PB_SIGNALABLE *s) { unixFilePollErrorAddSignalable(closureOf(obj)->file, s); }
void errorDelFunc(PB_OBJ *obj, PB_SIGNALABLE *s) { unixFilePollErrorDelSignalable(closureOf(obj)->file, s); }
PB_BOOL mappedFunc(PB_OBJ *) { return PB_TRUE; }
void mappedAddFunc(PB_OBJ *, PB_SIGNALABLE *s) { pb___SignalableSignal(s); }
void mappedDelFunc(PB_OBJ *, PB_SIGNALABLE *) {}
IN_TCP_ADDRESS *mappedLocalAddressFunc(PB_OBJ *obj)
{
    Closure *c = closureOf(obj);
    pbObjRetain(c->localAddress);
    return c->localAddress;
}

bool exhaustion(PB_INT error) { return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM; }

IN_TCP_CHANNEL_PROPOSAL_PEER *listenFunc(PB_OBJ *obj)
{
    Closure *c = closureOf(obj);
    PB_INT fd = -1;
    PB_INT error = 0;
    {
        pb::MonitorGuard lock(c->monitor);
        if (c->backingOff)
            return nullptr;
        if (!unixFileTryAccept(c->file, &fd, nullptr, nullptr, &error)) {
            if (error == EAGAIN)
                return nullptr;
            if (exhaustion(error)) {
                // Readiness stays set while descriptors are exhausted: pause instead of spinning.
                if (!c->backoffTraced) {
                    c->backoffTraced = PB_TRUE;
                    trStreamSetNotable(c->stream);
                    trStreamTextFormatCstr(c->stream,
                                           "[in___TcpChannelListenerUnixClosureListenFunc()] unixFileAccept(): false, error: %~s",
                                           -1, unixErrorErrnoToString(error));
                }
                c->backoff = c->backoff ? pbIntMin(c->backoff * 2, 1000) : 100;
                c->backingOff = PB_TRUE;
                pbTimerSchedule(c->timer, c->backoff);
                return nullptr;
            }
            trStreamSetNotable(c->stream);
            trStreamTextFormatCstr(c->stream, "[in___TcpChannelListenerUnixClosureListenFunc()] unixFileAccept(): false, error: %~s",
                                   -1, unixErrorErrnoToString(error));
            return nullptr;
        }
        c->backoff = 0;
        c->backoffTraced = PB_FALSE;
    }
    pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(c->stream, 10));
    return in___TcpChannelProposalUnixTryCreateWithSocket(c->stack, c->qosStack, fd, c->flags, anchor.get());
}

void listenAddFunc(PB_OBJ *obj, PB_ALERTABLE *a)
{
    Closure *c = closureOf(obj);
    pb::MonitorGuard lock(c->monitor);
    if (c->backingOff)
        pbVectorAppendObj(&c->waiting, reinterpret_cast<PB_OBJ *>(a));
    else
        unixFilePollReadAddAlertable(c->file, a);
}

void listenDelFunc(PB_OBJ *obj, PB_ALERTABLE *a)
{
    Closure *c = closureOf(obj);
    pb::MonitorGuard lock(c->monitor);
    for (PB_INT i = pbVectorLength(c->waiting) - 1; i >= 0; --i)
        if (pbVectorPeekAt(c->waiting, i) == reinterpret_cast<PB_OBJ *>(a))
            pbVectorDelAt(&c->waiting, i);
    unixFilePollReadDelAlertable(c->file, a);
}

void failText(Closure *c, const char *call, int error)
{
    trStreamSetNotable(c->stream);
    trStreamTextFormatCstr(c->stream, "[in___TcpChannelListenerUnixClosureTryCreateSocketAndListen()] %s(): -1, error: %~s", -1,
                           pb::Ref<PB_STRING>(pbStringCreateFromCstr(call, -1)).get(), in_tcp::errnoText(error));
}

bool bindTo(int fd, IN_ADDRESS *address, PB_INT port, PB_INT scopeId)
{
    sockaddr_storage sa{};
    socklen_t len = 0;
    in_tcp::sockaddrOf(address, port, scopeId, &sa, &len);
    return ::bind(fd, reinterpret_cast<sockaddr *>(&sa), len) == 0;
}

bool createSocketAndListen(Closure *c, const in_tcp::StackSnapshot &s, PB_INT optionalLocalPort)
{
    IN_ADDRESS *address = s.address.get();
    PB_INT scopeId = -1;
    if (in_tcp::needsScope(address) && s.primary) {
        pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(c->stream, 9));
        inNwInterfaceTraceCompleteAnchor(s.primary.get(), anchor.get());
    }
    if (!in_tcp::resolveScope(c->stream, "in___TcpChannelListenerUnixClosureTryCreateSocketAndListen", s, &scopeId))
        return false;
    const int fd = in_tcp::newSocket(address);
    if (fd < 0) {
        failText(c, "socket", errno);
        return false;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    in_tcp::markQos(c->qosStack, fd, inAddressIsV6(address));
    pb::Ref<IN_TCP_OPTIONS> tcp(inOptionsTcpOptions(c->options));
    pb::Ref<IN_TCP_PORT_RANGE> range(inTcpOptionsPortRange(tcp.get()));
    if (optionalLocalPort != -1) {
        if (!bindTo(fd, address, optionalLocalPort, scopeId)) {
            failText(c, "bind", errno);
            ::close(fd);
            return false;
        }
    } else if (range) {
        const PB_INT first = inTcpPortRangeFirstPort(range.get());
        const PB_INT count = inTcpPortRangeCount(range.get());
        const PB_INT last = pbIntMin(first + count - 1, 65535);
        const PB_INT tries = count > 0 ? last - first + 1 : 0;
        PB_INT port = tries > 0 ? pbRandomNonNegativeIntRange(first, last) : first;
        bool bound = false;
        for (PB_INT i = 0; i < tries && !bound; ++i, port = port == last ? first : port + 1)
            bound = bindTo(fd, address, port, scopeId);
        if (!bound) {
            trStreamSetNotable(c->stream);
            trStreamTextFormatCstr(c->stream, "[in___TcpChannelListenerUnixClosureTryCreateSocketAndListen()] bind(): -1, portRange: %i-%i",
                                   -1, first, last);
            ::close(fd);
            return false;
        }
    } else if (!bindTo(fd, address, 0, scopeId)) {
        failText(c, "bind", errno);
        ::close(fd);
        return false;
    }
    if (!in_tcp::socketAddress(fd, false, &c->localAddress)) {
        failText(c, "getsockname", errno);
        ::close(fd);
        return false;
    }
    if (::listen(fd, 256) != 0) {
        failText(c, "listen", errno);
        ::close(fd);
        return false;
    }
    c->file = unixFileCreate(fd, UNIX_FILE_FLAG_POLL_READ | UNIX_FILE_FLAG_POLL_ERROR | UNIX_FILE_FLAG_ACCEPT);
    return true;
}

} // namespace

IN_TCP_CHANNEL_LISTENER_PEER *in___TcpChannelListenerUnixTryCreate(IN_STACK *stack, IN_QOS_STACK *optionalQosStack,
                                                                  PB_INT optionalLocalPort, PB_INT flags,
                                                                  TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(stack);
    PB_ASSERT(optionalLocalPort == -1 || IN_TCP_PORT_OK(optionalLocalPort));
    auto *c = static_cast<Closure *>(pb___ObjCreate(sizeof(Closure), &in___sort_IN___TCP_CHANNEL_LISTENER_UNIX_CLOSURE));
    pb::Ref<PB_OBJ> hold(reinterpret_cast<PB_OBJ *>(c));
    c->monitor = pbMonitorCreate();
    c->process = pb___ProcessCreate(0, in___TcpChannelListenerUnixClosureProcessFunc, reinterpret_cast<PB_OBJ *>(c),
                                    "in___TcpChannelListenerUnixClosureProcessFunc");
    c->timer = pbTimerCreate(c->process);
    c->waiting = pbVectorCreate();
    pbObjSet(&c->stack, stack);
    pbObjSet(&c->qosStack, optionalQosStack);
    c->flags = inTcpFlagsNormalize(flags);
    c->stream = trStreamCreateCstr("IN___TCP_CHANNEL_LISTENER_UNIX", -1);
    if (optionalAnchor)
        trAnchorComplete(optionalAnchor, c->stream);
    in_tcp::setFlagsProperty(c->stream, c->flags);
    const in_tcp::StackSnapshot s = in_tcp::snapshot(stack);
    pbObjSet(&c->options, s.options.get());
    if (!s.up || !s.address) {
        trStreamSetNotable(c->stream);
        trStreamTextFormatCstr(c->stream, "[in___TcpChannelListenerUnixTryCreate()] inStackConfiguration(), up: %b, localAddress: %o",
                               -1, s.up, s.address.get());
        pbProcessHalt(c->process);
        return nullptr;
    }
    if (!createSocketAndListen(c, s, optionalLocalPort)) {
        pbProcessHalt(c->process);
        return nullptr;
    }
    pb::Ref<PB_STRING> local(inTcpAddressToString(c->localAddress));
    trStreamSetPropertyCstrString(c->stream, "inLocalTcpAddress", -1, local.get());
    return inTcpChannelListenerPeerCreate(reinterpret_cast<PB_OBJ *>(c), haltFunc, traceCompleteAnchorFunc, configurationFunc,
                                          errorFunc, errorAddFunc, errorDelFunc, mappedFunc, mappedAddFunc, mappedDelFunc,
                                          mappedLocalAddressFunc, listenFunc, listenAddFunc, listenDelFunc);
}

PB_BOOL in___TcpChannelListenerUnixTryCreateRtpRtcp(IN_TCP_CHANNEL_LISTENER_PEER **rtpPeer,
                                                   IN_TCP_CHANNEL_LISTENER_PEER **rtcpPeer, IN_STACK *stack,
                                                   IN_QOS_STACK *optionalQosStack, PB_INT flags, TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(rtpPeer && rtcpPeer && stack);
    PB_ASSERT(pairMonitor != PB___INVALID_PTR);
    pb::MonitorGuard lock(pairMonitor);
    pb::Ref<TR_STREAM> stream(trStreamCreateCstr("in___TcpChannelListenerUnixTryCreateRtpRtcp()", -1));
    if (optionalAnchor)
        trAnchorComplete(optionalAnchor, stream.get());
    const in_tcp::StackSnapshot s = in_tcp::snapshot(stack);
    if (!s.up || !s.address) {
        trStreamSetNotable(stream.get());
        trStreamTextFormatCstr(stream.get(), "[in___TcpChannelListenerUnixTryCreateRtpRtcp()] inStackConfiguration(), up: %b, localAddress: %o",
                               -1, s.up, s.address.get());
        return PB_FALSE;
    }
    pb::Ref<IN_TCP_OPTIONS> tcp(inOptionsTcpOptions(s.options.get()));
    pb::Ref<IN_TCP_PORT_RANGE> range(inTcpOptionsPortRange(tcp.get()));
    // Rejected first listeners stay open until the end, so that their ports are not offered again.
    pb::Ref<PB_VECTOR> rejected(pbVectorCreate());
    auto sameAddress = [&](IN_TCP_CHANNEL_LISTENER_PEER *peer) {
        pb::Ref<IN_TCP_ADDRESS> local;
        inTcpChannelListenerPeerConfiguration(peer, nullptr, &local, nullptr);
        pb::Ref<IN_ADDRESS> a(inTcpAddressAddress(local.get()));
        if (inAddressEquals(a.get(), s.address.get()))
            return true;
        trStreamSetNotable(stream.get());
        trStreamTextCstr(stream.get(), "[in___TcpChannelListenerUnixTryCreateRtpRtcp()] ina != stackAddress", -1);
        return false;
    };
    for (;;) {
        if (pbVectorLength(rejected.get()) > 100) {
            trStreamSetNotable(stream.get());
            trStreamTextCstr(stream.get(), "[in___TcpChannelListenerUnixTryCreateRtpRtcp()] Failed to set up consecutive RTP/RTCP ports.", -1);
            return PB_FALSE;
        }
        pb::Ref<IN_TCP_CHANNEL_LISTENER_PEER> first;
        {
            pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(stream.get(), 10));
            first.reset(in___TcpChannelListenerUnixTryCreate(stack, optionalQosStack, -1, flags, anchor.get()));
        }
        if (!first) {
            trStreamSetNotable(stream.get());
            trStreamTextCstr(stream.get(), "[in___TcpChannelListenerUnixTryCreateRtpRtcp()] in___TcpChannelListenerUnixTryCreate(): null", -1);
            return PB_FALSE;
        }
        if (!sameAddress(first.get()))
            return PB_FALSE;
        pb::Ref<IN_TCP_ADDRESS> firstAddress;
        inTcpChannelListenerPeerConfiguration(first.get(), nullptr, &firstAddress, nullptr);
        const PB_INT p = inTcpAddressPort(firstAddress.get());
        const PB_INT q = p % 2 == 0 ? p + 1 : p - 1;
        bool inRange = q >= 1 && q <= 65535;
        if (inRange && range) {
            const PB_INT lo = inTcpPortRangeFirstPort(range.get());
            const PB_INT hi = pbIntMin(lo + inTcpPortRangeCount(range.get()) - 1, 65535);
            inRange = q >= lo && q <= hi;
        }
        if (inRange) {
            pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(stream.get(), 10));
            pb::Ref<IN_TCP_CHANNEL_LISTENER_PEER> second(
                in___TcpChannelListenerUnixTryCreate(stack, optionalQosStack, q, flags, anchor.get()));
            if (second) {
                if (!sameAddress(second.get()))
                    return PB_FALSE;
                IN_TCP_CHANNEL_LISTENER_PEER *even = p % 2 == 0 ? first.get() : second.get();
                IN_TCP_CHANNEL_LISTENER_PEER *odd = p % 2 == 0 ? second.get() : first.get();
                pb::Ref<TR_ANCHOR> rtpAnchor(trAnchorCreateWithAnnotationCstr(stream.get(), 10, "inTcpChannelListenerRtp", -1));
                pb::Ref<TR_ANCHOR> rtcpAnchor(trAnchorCreateWithAnnotationCstr(stream.get(), 10, "inTcpChannelListenerRtcp", -1));
                inTcpChannelListenerPeerTraceCompleteAnchor(even, rtpAnchor.get());
                inTcpChannelListenerPeerTraceCompleteAnchor(odd, rtcpAnchor.get());
                pbObjSet(rtpPeer, even);
                pbObjSet(rtcpPeer, odd);
                return PB_TRUE;
            }
        }
        pbVectorAppendObj(&rejected, reinterpret_cast<PB_OBJ *>(first.get()));
    }
}

void in___TcpChannelListenerUnixStartup(void) { pairMonitor = pbMonitorCreate(); }

void in___TcpChannelListenerUnixShutdown(void)
{
    pbObjRelease(pairMonitor);
    pairMonitor = static_cast<PB_MONITOR *>(PB___INVALID_PTR);
}
