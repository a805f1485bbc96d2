#include "in/map_static/in_map_static_tcp_channel_closure.h"

#include "in/in_module.h"
#include "in/map_static/in_map_static_map_tcp.h"
#include "pb/pb_monitor.h"
#include "pb/pb_process.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_signal.h"
#include "tr/tr_stream.h"

struct IN___MAP_STATIC_TCP_CHANNEL_CLOSURE {
    PB___OBJ_HEADER header;
    pb::Ref<TR_STREAM> stream;
    pb::Ref<PB_PROCESS> isProcess;
    pb::Ref<PB_SIGNALABLE> signalable;
    pb::Ref<PB_MONITOR> monitor;
    pb::Ref<IN_TCP_CHANNEL_PEER> inner;
    // Guarded by monitor.
    pb::Ref<PB_SIGNAL> extEndSignal;
    pb::Ref<PB_SIGNAL> extErrorSignal;
    pb::Ref<PB_SIGNAL> extMappedSignal;
    pb::Ref<IN_TCP_ADDRESS> extMappedLocalAddress;
    pb::Ref<IN_MAP_STATIC_MAP_TCP> map; // until it has ended
    // Mirrors extEndSignal for send and receive, which go to the inner peer without the monitor.
    PB_BOOL ended = PB_FALSE;
};
typedef struct IN___MAP_STATIC_TCP_CHANNEL_CLOSURE IN___MAP_STATIC_TCP_CHANNEL_CLOSURE;

PB_SORT_DEFINE(in___sort_IN___MAP_STATIC_TCP_CHANNEL_CLOSURE, &in___module, "IN___MAP_STATIC_TCP_CHANNEL_CLOSURE",
               pb::destroy<IN___MAP_STATIC_TCP_CHANNEL_CLOSURE>, nullptr, nullptr);

namespace {

using Closure = IN___MAP_STATIC_TCP_CHANNEL_CLOSURE;

Closure *closureOf(PB_OBJ *obj)
{
    PB_ASSERT(obj && pbObjSort(obj) == &in___sort_IN___MAP_STATIC_TCP_CHANNEL_CLOSURE);
    return reinterpret_cast<Closure *>(obj);
}

bool isEnded(Closure *c) { return __atomic_load_n(&c->ended, __ATOMIC_ACQUIRE); }

// Under the monitor.
void dropMap(Closure *c)
{
    if (!c->map)
        return;
    inMapStaticMapTcpEndDelSignalable(c->map.get(), c->signalable.get());
    c->map.reset();
}

// Under the monitor.
void endLocked(Closure *c, bool error)
{
    __atomic_store_n(&c->ended, PB_TRUE, __ATOMIC_RELEASE);
    if (error)
        pbSignalAssert(c->extErrorSignal.get());
    pbSignalAssert(c->extEndSignal.get());
    dropMap(c);
}

void processFunc(PB_OBJ *obj)
{
    Closure *c = closureOf(obj);
    pb::MonitorGuard lock(c->monitor.get());
    if (pbProcessHalted(c->isProcess.get()) || pbSignalAsserted(c->extEndSignal.get()))
        return;
    if (inTcpChannelPeerError(c->inner.get())) {
        trStreamSetNotable(c->stream.get());
        trStreamTextCstr(c->stream.get(), "[in___MapStaticTcpChannelClosureProcessFunc()] inTcpChannelPeerError(): true", -1);
        endLocked(c, true);
        return;
    }
    if (inTcpChannelPeerEnd(c->inner.get())) {
        trStreamTextCstr(c->stream.get(), "[in___MapStaticTcpChannelClosureProcessFunc()] inTcpChannelPeerEnd(): true", -1);
        endLocked(c, false);
        return;
    }
    // No map and nothing mapped: the inner peer gave no local address to map.
    if (c->map ? !inMapStaticMapTcpEnd(c->map.get()) : c->extMappedLocalAddress.get() != nullptr)
        return;
    if (c->map) {
        pb::Ref<PB_STRING> result(inMapStaticMapResultToString(inMapStaticMapTcpResult(c->map.get())));
        trStreamSetPropertyCstrString(c->stream.get(), "inMapStaticMapResult", -1, result.get());
        c->extMappedLocalAddress.reset(inMapStaticMapTcpMappedLocalAddress(c->map.get()));
        dropMap(c);
    }
    if (c->extMappedLocalAddress) {
        trStreamSetPropertyCstrStringFormatCstr(c->stream.get(), "inMapStaticMappedLocalTcpAddress", -1, "%o", -1,
                                                c->extMappedLocalAddress.get());
        pbSignalAssert(c->extMappedSignal.get());
        return;
    }
    trStreamSetNotable(c->stream.get());
    trStreamTextCstr(c->stream.get(),
                     "[in___MapStaticTcpChannelClosureProcessFunc()] inMapStaticMapTcpHasMappedLocalAddress(): false", -1);
    endLocked(c, true);
}

void haltFunc(PB_OBJ *obj)
{
    Closure *c = closureOf(obj);
    {
        pb::MonitorGuard lock(c->monitor.get());
        trStreamTextCstr(c->stream.get(), "[in___MapStaticTcpChannelClosureHaltFunc()]", -1);
        PB_ASSERT(!pbProcessHalted(c->isProcess.get()));
        pbProcessHalt(c->isProcess.get());
        inTcpChannelPeerEndDelSignalable(c->inner.get(), c->signalable.get());
        dropMap(c);
    }
    // A run in progress finishes first, so that the closure (inner peer, map, stack references) goes
    // with the peer and not later on a worker, after the module may have shut down.
    if (pbProcessCurrent() != c->isProcess.get())
        pb___ProcessEndWait(c->isProcess.get());
}

void traceCompleteAnchorFunc(PB_OBJ *obj, TR_ANCHOR *anchor)
{
    PB_ASSERT(anchor);
    trAnchorComplete(anchor, closureOf(obj)->stream.get());
}

void configurationFunc(PB_OBJ *obj, IN_STACK **stack, IN_TCP_ADDRESS **local, IN_TCP_ADDRESS **remote, PB_INT *flags)
{
    inTcpChannelPeerConfiguration(closureOf(obj)->inner.get(), stack, local, remote, flags);
}

PB_BOOL signalState(Closure *c, PB_SIGNAL *signal)
{
    pb::MonitorGuard lock(c->monitor.get());
    return pbSignalAsserted(signal);
}

void signalAdd(Closure *c, PB_SIGNAL *signal, PB_SIGNALABLE *s)
{
    pb::MonitorGuard lock(c->monitor.get());
    pbSignalAddSignalable(signal, s);
}

void signalDel(Closure *c, PB_SIGNAL *signal, PB_SIGNALABLE *s)
{
    pb::MonitorGuard lock(c->monitor.get());
    pbSignalDelSignalable(signal, s);
}

PB_BOOL endFunc(PB_OBJ *obj) { return signalState(closureOf(obj), closureOf(obj)->extEndSignal.get()); }
void endAddFunc(PB_OBJ *obj, PB_SIGNALABLE *s) { signalAdd(closureOf(obj), closureOf(obj)->extEndSignal.get(), s); }
void endDelFunc(PB_OBJ *obj, PB_SIGNALABLE *s) { signalDel(closureOf(obj), closureOf(obj)->extEndSignal.get(), s); }
PB_BOOL errorFunc(PB_OBJ *obj) { return signalState(closureOf(obj), closureOf(obj)->extErrorSignal.get()); }
void errorAddFunc(PB_OBJ *obj, PB_SIGNALABLE *s) { signalAdd(closureOf(obj), closureOf(obj)->extErrorSignal.get(), s); }
void errorDelFunc(PB_OBJ *obj, PB_SIGNALABLE *s) { signalDel(closureOf(obj), closureOf(obj)->extErrorSignal.get(), s); }
PB_BOOL mappedFunc(PB_OBJ *obj) { return signalState(closureOf(obj), closureOf(obj)->extMappedSignal.get()); }
void mappedAddFunc(PB_OBJ *obj, PB_SIGNALABLE *s) { signalAdd(closureOf(obj), closureOf(obj)->extMappedSignal.get(), s); }
void mappedDelFunc(PB_OBJ *obj, PB_SIGNALABLE *s) { signalDel(closureOf(obj), closureOf(obj)->extMappedSignal.get(), s); }

IN_TCP_ADDRESS *mappedLocalAddressFunc(PB_OBJ *obj)
{
    Closure *c = closureOf(obj);
    pb::MonitorGuard lock(c->monitor.get());
    return c->extMappedLocalAddress.share();
}

PB_BOOL activeFunc(PB_OBJ *obj) { return inTcpChannelPeerActive(closureOf(obj)->inner.get()); }
void activeAddFunc(PB_OBJ *obj, PB_SIGNALABLE *s) { inTcpChannelPeerActiveAddSignalable(closureOf(obj)->inner.get(), s); }
void activeDelFunc(PB_OBJ *obj, PB_SIGNALABLE *s) { inTcpChannelPeerActiveDelSignalable(closureOf(obj)->inner.get(), s); }

// Once the wrapper has ended (a failed mapping above all) the live socket below must not carry data.
PB_INT sendBytesFunc(PB_OBJ *obj, const void *bytes, PB_INT count)
{
    Closure *c = closureOf(obj);
    return isEnded(c) ? 0 : inTcpChannelPeerSendBytes(c->inner.get(), bytes, count);
}

void sendAddFunc(PB_OBJ *obj, PB_ALERTABLE *a)
{
    Closure *c = closureOf(obj);
    if (!isEnded(c))
        inTcpChannelPeerSendAddAlertable(c->inner.get(), a);
}
void sendDelFunc(PB_OBJ *obj, PB_ALERTABLE *a) { inTcpChannelPeerSendDelAlertable(closureOf(obj)->inner.get(), a); }

PB_INT receiveBytesFunc(PB_OBJ *obj, void *buffer, PB_INT maxCount)
{
    Closure *c = closureOf(obj);
    return isEnded(c) ? 0 : inTcpChannelPeerReceiveBytes(c->inner.get(), buffer, maxCount);
}

void receiveAddFunc(PB_OBJ *obj, PB_ALERTABLE *a)
{
    Closure *c = closureOf(obj);
    if (!isEnded(c))
        inTcpChannelPeerReceiveAddAlertable(c->inner.get(), a);
}
void receiveDelFunc(PB_OBJ *obj, PB_ALERTABLE *a) { inTcpChannelPeerReceiveDelAlertable(closureOf(obj)->inner.get(), a); }

void terminateFunc(PB_OBJ *obj) { inTcpChannelPeerTerminate(closureOf(obj)->inner.get()); }

} // namespace

IN_TCP_CHANNEL_PEER *in___MapStaticTryWrapTcpChannelPeer(IN_MAP_STATIC_STACK *staticStack, IN_TCP_CHANNEL_PEER *tcpChannelPeer,
                                                         TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(staticStack);
    PB_ASSERT(tcpChannelPeer);
    pb::Ref<Closure> c(pb::create<Closure>(&in___sort_IN___MAP_STATIC_TCP_CHANNEL_CLOSURE));
    PB_OBJ *obj = reinterpret_cast<PB_OBJ *>(c.get());
    c->stream.reset(trStreamCreateCstr("IN___MAP_STATIC_TCP_CHANNEL", -1));
    if (optionalAnchor)
        trAnchorComplete(optionalAnchor, c->stream.get());
    {
        pb::Ref<TR_ANCHOR> toStack(trAnchorCreate(c->stream.get(), 18));
        inMapStaticStackTraceCompleteAnchor(staticStack, toStack.get());
    }
    c->monitor.reset(pbMonitorCreate());
    c->extEndSignal.reset(pbSignalCreate());
    c->extErrorSignal.reset(pbSignalCreate());
    c->extMappedSignal.reset(pbSignalCreate());
    c->inner = pb::retain(tcpChannelPeer);
    c->isProcess.reset(pb___ProcessCreate(0, processFunc, obj, "in___MapStaticTcpChannelClosureProcessFunc"));
    c->signalable.reset(pbSignalableCreateWithProcess(c->isProcess.get()));

    pb::Ref<IN_STACK> inStack;
    pb::Ref<IN_TCP_ADDRESS> local;
    {
        IN_STACK *s = nullptr;
        IN_TCP_ADDRESS *l = nullptr;
        inTcpChannelPeerConfiguration(tcpChannelPeer, &s, &l, nullptr, nullptr);
        inStack.reset(s);
        local.reset(l);
    }
    if (local)
        trStreamSetPropertyCstrStringFormatCstr(c->stream.get(), "inMapStaticLocalTcpAddress", -1, "%o", -1, local.get());
    if (inStack && local) {
        pb::Ref<TR_ANCHOR> toMap(trAnchorCreate(c->stream.get(), 9));
        c->map.reset(inMapStaticMapTcpCreate(staticStack, inStack.get(), local.get(), toMap.get()));
    } else {
        // Nothing to map: the first run of the process fails the wrapper.
        trStreamSetNotable(c->stream.get());
        trStreamTextCstr(c->stream.get(), "[in___MapStaticTryWrapTcpChannelPeer()] inTcpChannelPeerConfiguration(): no local address", -1);
    }
    {
        pb::MonitorGuard lock(c->monitor.get());
        inTcpChannelPeerEndAddSignalable(c->inner.get(), c->signalable.get());
        if (c->map)
            inMapStaticMapTcpEndAddSignalable(c->map.get(), c->signalable.get());
    }
    pbProcessSchedule(c->isProcess.get());
    return inTcpChannelPeerCreate(obj, haltFunc, traceCompleteAnchorFunc, configurationFunc, endFunc, endAddFunc, endDelFunc,
                                  errorFunc, errorAddFunc, errorDelFunc, mappedFunc, mappedAddFunc, mappedDelFunc,
                                  mappedLocalAddressFunc, activeFunc, activeAddFunc, activeDelFunc, sendBytesFunc, sendAddFunc,
                                  sendDelFunc, receiveBytesFunc, receiveAddFunc, receiveDelFunc, terminateFunc);
}
