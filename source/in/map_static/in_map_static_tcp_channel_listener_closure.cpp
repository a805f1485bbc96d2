#include "in/map_static/in_map_static_tcp_channel_listener_closure.h"

#include "in/in_module.h"
#include "in/map_static/in_map_static_map_tcp.h"
#include "pb/pb_monitor.h"
#include "pb/pb_process.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_signal.h"
#include "tr/tr_stream.h"

struct IN___MAP_STATIC_TCP_CHANNEL_LISTENER_CLOSURE {
    PB___OBJ_HEADER header;
    pb::Ref<TR_STREAM> stream;
    pb::Ref<PB_PROCESS> isProcess;
    pb::Ref<PB_SIGNALABLE> signalable;
    pb::Ref<PB_MONITOR> monitor;
    pb::Ref<IN_TCP_CHANNEL_LISTENER_PEER> inner;
    // Guarded by monitor.
    pb::Ref<PB_SIGNAL> extErrorSignal;
    pb::Ref<PB_SIGNAL> extMappedSignal;
    pb::Ref<IN_TCP_ADDRESS> extMappedLocalAddress;
    pb::Ref<IN_MAP_STATIC_MAP_TCP> map; // until it has ended
};

PB_SORT_DEFINE(in___sort_IN___MAP_STATIC_TCP_CHANNEL_LISTENER_CLOSURE, &in___module,
               "IN___MAP_STATIC_TCP_CHANNEL_LISTENER_CLOSURE", pb::destroy<IN___MAP_STATIC_TCP_CHANNEL_LISTENER_CLOSURE>,
               nullptr, nullptr);

namespace {

using Closure = IN___MAP_STATIC_TCP_CHANNEL_LISTENER_CLOSURE;

Closure *closureOf(PB_OBJ *obj)
{
    PB_ASSERT(obj && pbObjSort(obj) == &in___sort_IN___MAP_STATIC_TCP_CHANNEL_LISTENER_CLOSURE);
    return reinterpret_cast<Closure *>(obj);
}

// Under the monitor.
void dropMap(Closure *c)
{
    if (!c->map)
        return;
    inMapStaticMapTcpEndDelSignalable(c->map.get(), c->signalable.get());
    c->map.reset();
}

void processFunc(PB_OBJ *obj)
{
    Closure *c = closureOf(obj);
    pb::MonitorGuard lock(c->monitor.get());
    if (pbProcessHalted(c->isProcess.get()) || pbSignalAsserted(c->extErrorSignal.get()))
        return;
    if (inTcpChannelListenerPeerError(c->inner.get())) {
        trStreamSetNotable(c->stream.get());
        trStreamTextCstr(c->stream.get(),
                         "[in___MapStaticTcpChannelListenerClosureProcessFunc()] inTcpChannelListenerPeerError(): true", -1);
        pbSignalAssert(c->extErrorSignal.get());
        dropMap(c);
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
                     "[in___MapStaticTcpChannelListenerClosureProcessFunc()] inMapStaticMapTcpHasMappedLocalAddress(): false",
                     -1);
    pbSignalAssert(c->extErrorSignal.get());
}

void haltFunc(PB_OBJ *obj)
{
    Closure *c = closureOf(obj);
    {
        pb::MonitorGuard lock(c->monitor.get());
        trStreamTextCstr(c->stream.get(), "[in___MapStaticTcpChannelListenerClosureHaltFunc()]", -1);
        PB_ASSERT(!pbProcessHalted(c->isProcess.get()));
        pbProcessHalt(c->isProcess.get());
        inTcpChannelListenerPeerErrorDelSignalable(c->inner.get(), c->signalable.get());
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

void configurationFunc(PB_OBJ *obj, IN_STACK **stack, IN_TCP_ADDRESS **local, PB_INT *flags)
{
    inTcpChannelListenerPeerConfiguration(closureOf(obj)->inner.get(), stack, local, flags);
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

IN_TCP_CHANNEL_PROPOSAL_PEER *listenFunc(PB_OBJ *obj) { return inTcpChannelListenerPeerListen(closureOf(obj)->inner.get()); }
void listenAddFunc(PB_OBJ *obj, PB_ALERTABLE *a) { inTcpChannelListenerPeerListenAddAlertable(closureOf(obj)->inner.get(), a); }
void listenDelFunc(PB_OBJ *obj, PB_ALERTABLE *a) { inTcpChannelListenerPeerListenDelAlertable(closureOf(obj)->inner.get(), a); }

} // namespace

IN_TCP_CHANNEL_LISTENER_PEER *in___MapStaticTryWrapTcpChannelListenerPeer(IN_MAP_STATIC_STACK *staticStack,
                                                                         IN_TCP_CHANNEL_LISTENER_PEER *tcpChannelListenerPeer,
                                                                         TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(staticStack);
    PB_ASSERT(tcpChannelListenerPeer);
    pb::Ref<Closure> c(pb::create<Closure>(&in___sort_IN___MAP_STATIC_TCP_CHANNEL_LISTENER_CLOSURE));
    PB_OBJ *obj = reinterpret_cast<PB_OBJ *>(c.get());
    c->stream.reset(trStreamCreateCstr("IN___MAP_STATIC_TCP_CHANNEL_LISTENER", -1));
    if (optionalAnchor)
        trAnchorComplete(optionalAnchor, c->stream.get());
    {
        pb::Ref<TR_ANCHOR> toStack(trAnchorCreate(c->stream.get(), 18));
        inMapStaticStackTraceCompleteAnchor(staticStack, toStack.get());
    }
    c->monitor.reset(pbMonitorCreate());
    c->extErrorSignal.reset(pbSignalCreate());
    c->extMappedSignal.reset(pbSignalCreate());
    c->inner = pb::retain(tcpChannelListenerPeer);
    c->isProcess.reset(pb___ProcessCreate(0, processFunc, obj, "in___MapStaticTcpChannelListenerClosureProcessFunc"));
    c->signalable.reset(pbSignalableCreateWithProcess(c->isProcess.get()));

    pb::Ref<IN_STACK> inStack;
    pb::Ref<IN_TCP_ADDRESS> local;
    {
        IN_STACK *s = nullptr;
        IN_TCP_ADDRESS *l = nullptr;
        inTcpChannelListenerPeerConfiguration(tcpChannelListenerPeer, &s, &l, nullptr);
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
        trStreamTextCstr(c->stream.get(),
                         "[in___MapStaticTryWrapTcpChannelListenerPeer()] inTcpChannelListenerPeerConfiguration(): no local address",
                         -1);
    }
    {
        pb::MonitorGuard lock(c->monitor.get());
        inTcpChannelListenerPeerErrorAddSignalable(c->inner.get(), c->signalable.get());
        if (c->map)
            inMapStaticMapTcpEndAddSignalable(c->map.get(), c->signalable.get());
    }
    pbProcessSchedule(c->isProcess.get());
    return inTcpChannelListenerPeerCreate(obj, haltFunc, traceCompleteAnchorFunc, configurationFunc, errorFunc, errorAddFunc,
                                          errorDelFunc, mappedFunc, mappedAddFunc, mappedDelFunc, mappedLocalAddressFunc,
                                          listenFunc, listenAddFunc, listenDelFunc);
}
