// What the static mapping wrappers (TCP channel, TCP listener, UDP channel) share: the closure's state,
// the process that waits for the static map of the inner peer's local address and publishes the
// mapped address, halt, the monitor-guarded signal accessors and the set-up. Each wrapper's source
// file keeps what is its own: its sort, its trace texts and the inner peer's functions (a Traits
// struct), the forwarding of data and control, and the peer create call.
#ifndef IN_MAP_STATIC_CLOSURE_HPP
#define IN_MAP_STATIC_CLOSURE_HPP

#include "in/map_static/in_map_static_map_tcp.h"
#include "in/map_static/in_map_static_map_udp.h"
#include "in/map_static/in_map_static_stack.h"
#include "pb/pb_monitor.h"
#include "pb/pb_process.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_signal.h"
#include "tr/tr_stream.h"

namespace in_map_static {

// The static map of one transport as the wrappers use it, with the names of its trace properties.
struct TcpMap {
    using Map = IN_MAP_STATIC_MAP_TCP;
    using Address = IN_TCP_ADDRESS;
    static constexpr auto create = inMapStaticMapTcpCreate;
    static constexpr auto end = inMapStaticMapTcpEnd;
    static constexpr auto endAdd = inMapStaticMapTcpEndAddSignalable;
    static constexpr auto endDel = inMapStaticMapTcpEndDelSignalable;
    static constexpr auto result = inMapStaticMapTcpResult;
    static constexpr auto mappedLocalAddress = inMapStaticMapTcpMappedLocalAddress;
    static constexpr const char *localProperty = "inMapStaticLocalTcpAddress";
    static constexpr const char *mappedProperty = "inMapStaticMappedLocalTcpAddress";
};

struct UdpMap {
    using Map = IN_MAP_STATIC_MAP_UDP;
    using Address = IN_UDP_ADDRESS;
    static constexpr auto create = inMapStaticMapUdpCreate;
    static constexpr auto end = inMapStaticMapUdpEnd;
    static constexpr auto endAdd = inMapStaticMapUdpEndAddSignalable;
    static constexpr auto endDel = inMapStaticMapUdpEndDelSignalable;
    static constexpr auto result = inMapStaticMapUdpResult;
    static constexpr auto mappedLocalAddress = inMapStaticMapUdpMappedLocalAddress;
    static constexpr const char *localProperty = "inMapStaticLocalUdpAddress";
    static constexpr const char *mappedProperty = "inMapStaticMappedLocalUdpAddress";
};

// The closure of a wrapper; a wrapper with more state derives from it (header stays first).
template <class Inner, class MapT>
struct ClosureState {
    PB___OBJ_HEADER header;
    pb::Ref<TR_STREAM> stream;
    pb::Ref<PB_PROCESS> isProcess;
    pb::Ref<PB_SIGNALABLE> signalable;
    pb::Ref<PB_MONITOR> monitor;
    pb::Ref<Inner> inner;
    // Guarded by monitor.
    pb::Ref<PB_SIGNAL> extErrorSignal;
    pb::Ref<PB_SIGNAL> extMappedSignal;
    pb::Ref<typename MapT::Address> extMappedLocalAddress;
    pb::Ref<typename MapT::Map> map; // until it has ended
};

// Traits of a wrapper:
//   Closure, Inner, Map (TcpMap or UdpMap); sort() its sort;
//   streamName, processName, and the trace lines innerErrorText, innerEndText, unmappedText,
//   haltText, noLocalText;
//   done(c): whether the wrapper has already ended (its last signal is asserted);
//   innerError(inner), innerEnded(inner): whether the inner peer failed or ended;
//   finish(c, error): asserts the wrapper's ending signals (under the monitor);
//   watchInner/unwatchInner(inner, signalable): the inner signal that runs the process;
//   localConfiguration(inner, &stack, &local).
template <class Traits>
struct ClosureOps {
    using C = typename Traits::Closure;
    using Inner = typename Traits::Inner;
    using Map = typename Traits::Map;
    using Address = typename Map::Address;

    static C *of(PB_OBJ *obj)
    {
        PB_ASSERT(obj && pbObjSort(obj) == Traits::sort());
        return reinterpret_cast<C *>(obj);
    }

    // Under the monitor.
    static void dropMap(C *c)
    {
        if (!c->map)
            return;
        Map::endDel(c->map.get(), c->signalable.get());
        c->map.reset();
    }

    // Under the monitor.
    static void finish(C *c, bool error)
    {
        Traits::finish(c, error);
        dropMap(c);
    }

    static void process(PB_OBJ *obj)
    {
        C *c = of(obj);
        pb::MonitorGuard lock(c->monitor.get());
        if (pbProcessHalted(c->isProcess.get()) || Traits::done(c))
            return;
        if (Traits::innerError(c->inner.get())) {
            trStreamSetNotable(c->stream.get());
            trStreamTextCstr(c->stream.get(), Traits::innerErrorText, -1);
            finish(c, true);
            return;
        }
        if (Traits::innerEnded(c->inner.get())) {
            trStreamTextCstr(c->stream.get(), Traits::innerEndText, -1);
            finish(c, false);
            return;
        }
        // No map and nothing mapped: the inner peer gave no local address to map.
        if (c->map ? !Map::end(c->map.get()) : c->extMappedLocalAddress.get() != nullptr)
            return;
        if (c->map) {
            pb::Ref<PB_STRING> result(inMapStaticMapResultToString(Map::result(c->map.get())));
            trStreamSetPropertyCstrString(c->stream.get(), "inMapStaticMapResult", -1, result.get());
            c->extMappedLocalAddress.reset(Map::mappedLocalAddress(c->map.get()));
            dropMap(c);
        }
        if (c->extMappedLocalAddress) {
            trStreamSetPropertyCstrStringFormatCstr(c->stream.get(), Map::mappedProperty, -1, "%o", -1,
                                                    c->extMappedLocalAddress.get());
            pbSignalAssert(c->extMappedSignal.get());
            return;
        }
        trStreamSetNotable(c->stream.get());
        trStreamTextCstr(c->stream.get(), Traits::unmappedText, -1);
        finish(c, true);
    }

    static void halt(PB_OBJ *obj)
    {
        C *c = of(obj);
        {
            pb::MonitorGuard lock(c->monitor.get());
            trStreamTextCstr(c->stream.get(), Traits::haltText, -1);
            PB_ASSERT(!pbProcessHalted(c->isProcess.get()));
            pbProcessHalt(c->isProcess.get());
            Traits::unwatchInner(c->inner.get(), c->signalable.get());
            dropMap(c);
        }
        // A run in progress finishes first, so that the closure (inner peer, map, stack references) goes
        // with the peer and not later on a worker, after the module may have shut down.
        if (pbProcessCurrent() != c->isProcess.get())
            pb___ProcessEndWait(c->isProcess.get());
    }

    static void traceCompleteAnchor(PB_OBJ *obj, TR_ANCHOR *anchor)
    {
        PB_ASSERT(anchor);
        trAnchorComplete(anchor, of(obj)->stream.get());
    }

    // The state and (de)registration of one of the closure's own signals, under the monitor.
    template <auto signal>
    static PB_BOOL signalState(PB_OBJ *obj)
    {
        C *c = of(obj);
        pb::MonitorGuard lock(c->monitor.get());
        return pbSignalAsserted((c->*signal).get());
    }

    template <auto signal>
    static void signalAdd(PB_OBJ *obj, PB_SIGNALABLE *s)
    {
        C *c = of(obj);
        pb::MonitorGuard lock(c->monitor.get());
        pbSignalAddSignalable((c->*signal).get(), s);
    }

    template <auto signal>
    static void signalDel(PB_OBJ *obj, PB_SIGNALABLE *s)
    {
        C *c = of(obj);
        pb::MonitorGuard lock(c->monitor.get());
        pbSignalDelSignalable((c->*signal).get(), s);
    }

    static constexpr auto error = signalState<&C::extErrorSignal>;
    static constexpr auto errorAdd = signalAdd<&C::extErrorSignal>;
    static constexpr auto errorDel = signalDel<&C::extErrorSignal>;
    static constexpr auto mapped = signalState<&C::extMappedSignal>;
    static constexpr auto mappedAdd = signalAdd<&C::extMappedSignal>;
    static constexpr auto mappedDel = signalDel<&C::extMappedSignal>;

    static Address *mappedLocalAddress(PB_OBJ *obj)
    {
        C *c = of(obj);
        pb::MonitorGuard lock(c->monitor.get());
        return c->extMappedLocalAddress.share();
    }

    // The closure with its map under way (none when the inner peer has no local address: then the
    // first run of the process fails the wrapper) and its process scheduled.
    static pb::Ref<C> create(IN_MAP_STATIC_STACK *staticStack, Inner *inner, TR_ANCHOR *optionalAnchor)
    {
        PB_ASSERT(staticStack);
        PB_ASSERT(inner);
        pb::Ref<C> c(pb::create<C>(Traits::sort()));
        PB_OBJ *obj = reinterpret_cast<PB_OBJ *>(c.get());
        c->stream.reset(trStreamCreateCstr(Traits::streamName, -1));
        if (optionalAnchor)
            trAnchorComplete(optionalAnchor, c->stream.get());
        {
            pb::Ref<TR_ANCHOR> toStack(trAnchorCreate(c->stream.get(), 18));
            inMapStaticStackTraceCompleteAnchor(staticStack, toStack.get());
        }
        c->monitor.reset(pbMonitorCreate());
        c->extErrorSignal.reset(pbSignalCreate());
        c->extMappedSignal.reset(pbSignalCreate());
        c->inner = pb::retain(inner);
        c->isProcess.reset(pb___ProcessCreate(0, process, obj, Traits::processName));
        c->signalable.reset(pbSignalableCreateWithProcess(c->isProcess.get()));

        pb::Ref<IN_STACK> inStack;
        pb::Ref<Address> local;
        {
            IN_STACK *s = nullptr;
            Address *l = nullptr;
            Traits::localConfiguration(inner, &s, &l);
            inStack.reset(s);
            local.reset(l);
        }
        if (local)
            trStreamSetPropertyCstrStringFormatCstr(c->stream.get(), Map::localProperty, -1, "%o", -1, local.get());
        if (inStack && local) {
            pb::Ref<TR_ANCHOR> toMap(trAnchorCreate(c->stream.get(), 9));
            c->map.reset(Map::create(staticStack, inStack.get(), local.get(), toMap.get()));
        } else {
            trStreamSetNotable(c->stream.get());
            trStreamTextCstr(c->stream.get(), Traits::noLocalText, -1);
        }
        {
            pb::MonitorGuard lock(c->monitor.get());
            Traits::watchInner(c->inner.get(), c->signalable.get());
            if (c->map)
                Map::endAdd(c->map.get(), c->signalable.get());
        }
        pbProcessSchedule(c->isProcess.get());
        return c;
    }
};

} // namespace in_map_static

#endif
