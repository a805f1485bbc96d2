#include "in/map_static/in_map_static_udp_channel_closure.h"

#include "in/in_module.h"
#include "in/map_static/in_map_static_map_udp.h"
#include "pb/pb_monitor.h"
#include "pb/pb_process.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_signal.h"
#include "tr/tr_stream.h"

struct IN___MAP_STATIC_UDP_CHANNEL_CLOSURE {
    PB___OBJ_HEADER header;
    pb::Ref<TR_STREAM> stream;
    pb::Ref<PB_PROCESS> isProcess;
    pb::Ref<PB_SIGNALABLE> signalable;
    pb::Ref<PB_MONITOR> monitor;
    pb::Ref<IN_UDP_CHANNEL_PEER> inner;
    // Guarded by monitor.
    pb::Ref<PB_SIGNAL> extErrorSignal;
    pb::Ref<PB_SIGNAL> extMappedSignal;
    pb::Ref<IN_UDP_ADDRESS> extMappedLocalAddress;
    pb::Ref<IN_MAP_STATIC_MAP_UDP> map; // until it has ended
};

PB_SORT_DEFINE(in___sort_IN___MAP_STATIC_UDP_CHANNEL_CLOSURE, &in___module,
               "IN___MAP_STATIC_UDP_CHANNEL_CLOSURE", pb::destroy<IN___MAP_STATIC_UDP_CHANNEL_CLOSURE>,
               nullptr, nullptr);

namespace {

using Closure = IN___MAP_STATIC_UDP_CHANNEL_CLOSURE;

Closure *closureOf(PB_OBJ *obj)
{
    PB_ASSERT(obj && pbObjSort(obj) == &in___sort_IN___MAP_STATIC_UDP_CHANNEL_CLOSURE);
    return reinterpret_cast<Closure *>(obj);
}

// Under the monitor.
void dropMap(Closure *c)
{
    if (!c->map)
        return;
    inMapStaticMapUdpEndDelSignalable(c->map.get(), c->signalable.get());
    c->map.reset();
}

void processFunc(PB_OBJ *obj)
{
    Closure *c = closureOf(obj);
    pb::MonitorGuard lock(c->monitor.get());
    if (pbProcessHalted(c->isProcess.get()) || pbSignalAsserted(c->extErrorSignal.get()))
        return;
    if (inUdpChannelPeerError(c->inner.get())) {
        trStreamSetNotable(c->stream.get());
        trStreamTextCstr(c->stream.get(),
                         "[in___MapStaticUdpChannelClosureProcessFunc()] inUdpChannelPeerError(): true", -1);
        pbSignalAssert(c->extErrorSignal.get());
        dropMap(c);
        return;
    }
    // No map and nothing mapped: the inner peer gave no local address to map.
    if (c->map ? !inMapStaticMapUdpEnd(c->map.get()) : c->extMappedLocalAddress.get() != nullptr)
        return;
    if (c->map) {
        pb::Ref<PB_STRING> result(inMapStaticMapResultToString(inMapStaticMapUdpResult(c->map.get())));
        trStreamSetPropertyCstrString(c->stream.get(), "inMapStaticMapResult", -1, result.get());
        c->extMappedLocalAddress.reset(inMapStaticMapUdpMappedLocalAddress(c->map.get()));
        dropMap(c);
    }
    if (c->extMappedLocalAddress) {
        trStreamSetPropertyCstrStringFormatCstr(c->stream.get(), "inMapStaticMappedLocalUdpAddress", -1, "%o", -1,
                                                c->extMappedLocalAddress.get());
        pbSignalAssert(c->extMappedSignal.get());
        return;
    }
    trStreamSetNotable(c->stream.get());
    trStreamTextCstr(c->stream.get(),
                     "[in___MapStaticUdpChannelClosureProcessFunc()] inMapStaticMapUdpHasMappedLocalAddress(): false",
                     -1);
    pbSignalAssert(c->extErrorSignal.get());
}

void haltFunc(PB_OBJ *obj)
{
    Closure *c = closureOf(obj);
    {
        pb::MonitorGuard lock(c->monitor.get());
        trStreamTextCstr(c->stream.get(), "[in___MapStaticUdpChannelClosureHaltFunc()]", -1);
        PB_ASSERT(!pbProcessHalted(c->isProcess.get()));
        pbProcessHalt(c->isProcess.get());
        inUdpChannelPeerErrorDelSignalable(c->inner.get(), c->signalable.get());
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

void configurationFunc(PB_OBJ *obj, IN_STACK **stack, IN_UDP_ADDRESS **local, PB_INT *flags)
{
    inUdpChannelPeerConfiguration(closureOf(obj)->inner.get(), stack, local, flags);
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

IN_UDP_ADDRESS *mappedLocalAddressFunc(PB_OBJ *obj)
{
    Closure *c = closureOf(obj);
    pb::MonitorGuard lock(c->monitor.get());
    return c->extMappedLocalAddress.share();
}

void sendBytesFunc(PB_OBJ *obj, IN_UDP_ADDRESS *remote, const void *bytes, PB_INT count)
{
    inUdpChannelPeerSendBytes(closureOf(obj)->inner.get(), remote, bytes, count);
}

PB_BOOL receiveBytesFunc(PB_OBJ *obj, IN_UDP_ADDRESS **remote, void *bytes, PB_INT maxCount, PB_INT *received)
{
    return inUdpChannelPeerReceiveBytes(closureOf(obj)->inner.get(), remote, bytes, maxCount, received);
}

void receiveAddFunc(PB_OBJ *obj, PB_ALERTABLE *a) { inUdpChannelPeerReceiveAddAlertable(closureOf(obj)->inner.get(), a); }
void receiveDelFunc(PB_OBJ *obj, PB_ALERTABLE *a) { inUdpChannelPeerReceiveDelAlertable(closureOf(obj)->inner.get(), a); }

} // namespace

IN_UDP_CHANNEL_PEER *in___MapStaticTryWrapUdpChannelPeer(IN_MAP_STATIC_STACK *staticStack,
                                                                         IN_UDP_CHANNEL_PEER *udpChannelPeer,
                                                                         TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(staticStack);
    PB_ASSERT(udpChannelPeer);
    pb::Ref<Closure> c(pb::create<Closure>(&in___sort_IN___MAP_STATIC_UDP_CHANNEL_CLOSURE));
    PB_OBJ *obj = reinterpret_cast<PB_OBJ *>(c.get());
    c->stream.reset(trStreamCreateCstr("IN___MAP_STATIC_UDP_CHANNEL", -1));
    if (optionalAnchor)
        trAnchorComplete(optionalAnchor, c->stream.get());
    {
        pb::Ref<TR_ANCHOR> toStack(trAnchorCreate(c->stream.get(), 18));
        inMapStaticStackTraceCompleteAnchor(staticStack, toStack.get());
    }
    c->monitor.reset(pbMonitorCreate());
    c->extErrorSignal.reset(pbSignalCreate());
    c->extMappedSignal.reset(pbSignalCreate());
    c->inner = pb::retain(udpChannelPeer);
    c->isProcess.reset(pb___ProcessCreate(0, processFunc, obj, "in___MapStaticUdpChannelClosureProcessFunc"));
    c->signalable.reset(pbSignalableCreateWithProcess(c->isProcess.get()));

    pb::Ref<IN_STACK> inStack;
    pb::Ref<IN_UDP_ADDRESS> local;
    {
        IN_STACK *s = nullptr;
        IN_UDP_ADDRESS *l = nullptr;
        inUdpChannelPeerConfiguration(udpChannelPeer, &s, &l, nullptr);
        inStack.reset(s);
        local.reset(l);
    }
    if (local)
        trStreamSetPropertyCstrStringFormatCstr(c->stream.get(), "inMapStaticLocalUdpAddress", -1, "%o", -1, local.get());
    if (inStack && local) {
        pb::Ref<TR_ANCHOR> toMap(trAnchorCreate(c->stream.get(), 9));
        c->map.reset(inMapStaticMapUdpCreate(staticStack, inStack.get(), local.get(), toMap.get()));
    } else {
        // Nothing to map: the first run of the process fails the wrapper.
        trStreamSetNotable(c->stream.get());
        trStreamTextCstr(c->stream.get(),
                         "[in___MapStaticTryWrapUdpChannelPeer()] inUdpChannelPeerConfiguration(): no local address",
                         -1);
    }
    {
        pb::MonitorGuard lock(c->monitor.get());
        inUdpChannelPeerErrorAddSignalable(c->inner.get(), c->signalable.get());
        if (c->map)
            inMapStaticMapUdpEndAddSignalable(c->map.get(), c->signalable.get());
    }
    pbProcessSchedule(c->isProcess.get());
    return inUdpChannelPeerCreate(obj, haltFunc, traceCompleteAnchorFunc, configurationFunc, errorFunc, errorAddFunc,
                                          errorDelFunc, mappedFunc, mappedAddFunc, mappedDelFunc, mappedLocalAddressFunc,
                                          sendBytesFunc, receiveBytesFunc, receiveAddFunc, receiveDelFunc);
}
