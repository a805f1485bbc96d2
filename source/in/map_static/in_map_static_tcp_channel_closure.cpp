#include "in/map_static/in_map_static_tcp_channel_closure.h"

#include "in/in_module.h"
#include "in/map_static/in_map_static_closure.hpp"

struct IN___MAP_STATIC_TCP_CHANNEL_CLOSURE : in_map_static::ClosureState<IN_TCP_CHANNEL_PEER, in_map_static::TcpMap> {
    // Guarded by monitor; made with the closure, as the process may run as soon as it is scheduled.
    pb::Ref<PB_SIGNAL> extEndSignal{pbSignalCreate()};
    // Mirrors extEndSignal for send and receive, which go to the inner peer without the monitor.
    PB_BOOL ended = PB_FALSE;
};

PB_SORT_DEFINE(in___sort_IN___MAP_STATIC_TCP_CHANNEL_CLOSURE, &in___module, "IN___MAP_STATIC_TCP_CHANNEL_CLOSURE",
               pb::destroy<IN___MAP_STATIC_TCP_CHANNEL_CLOSURE>, nullptr, nullptr);

namespace {

using Closure = IN___MAP_STATIC_TCP_CHANNEL_CLOSURE;

// A channel ends with its inner peer's end, with error when the inner peer fails or the mapping does.
struct Traits {
    using Closure = ::Closure;
    using Inner = IN_TCP_CHANNEL_PEER;
    using Map = in_map_static::TcpMap;
    static const PB_SORT *sort() { return &in___sort_IN___MAP_STATIC_TCP_CHANNEL_CLOSURE; }
    static constexpr const char *streamName = "IN___MAP_STATIC_TCP_CHANNEL";
    static constexpr const char *processName = "in___MapStaticTcpChannelClosureProcessFunc";
    static constexpr const char *innerErrorText = "[in___MapStaticTcpChannelClosureProcessFunc()] inTcpChannelPeerError(): true";
    static constexpr const char *innerEndText = "[in___MapStaticTcpChannelClosureProcessFunc()] inTcpChannelPeerEnd(): true";
    static constexpr const char *unmappedText =
        "[in___MapStaticTcpChannelClosureProcessFunc()] inMapStaticMapTcpHasMappedLocalAddress(): false";
    static constexpr const char *haltText = "[in___MapStaticTcpChannelClosureHaltFunc()]";
    static constexpr const char *noLocalText =
        "[in___MapStaticTryWrapTcpChannelPeer()] inTcpChannelPeerConfiguration(): no local address";

    static bool done(Closure *c) { return pbSignalAsserted(c->extEndSignal.get()); }
    static bool innerError(Inner *inner) { return inTcpChannelPeerError(inner); }
    static bool innerEnded(Inner *inner) { return inTcpChannelPeerEnd(inner); }
    static void finish(Closure *c, bool error)
    {
        __atomic_store_n(&c->ended, PB_TRUE, __ATOMIC_RELEASE);
        if (error)
            pbSignalAssert(c->extErrorSignal.get());
        pbSignalAssert(c->extEndSignal.get());
    }
    static void watchInner(Inner *inner, PB_SIGNALABLE *s) { inTcpChannelPeerEndAddSignalable(inner, s); }
    static void unwatchInner(Inner *inner, PB_SIGNALABLE *s) { inTcpChannelPeerEndDelSignalable(inner, s); }
    static void localConfiguration(Inner *inner, IN_STACK **stack, IN_TCP_ADDRESS **local)
    {
        inTcpChannelPeerConfiguration(inner, stack, local, nullptr, nullptr);
    }
};

using Ops = in_map_static::ClosureOps<Traits>;

Closure *closureOf(PB_OBJ *obj) { return Ops::of(obj); }

bool isEnded(Closure *c) { return __atomic_load_n(&c->ended, __ATOMIC_ACQUIRE); }

void configurationFunc(PB_OBJ *obj, IN_STACK **stack, IN_TCP_ADDRESS **local, IN_TCP_ADDRESS **remote, PB_INT *flags)
{
    inTcpChannelPeerConfiguration(closureOf(obj)->inner.get(), stack, local, remote, flags);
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
    pb::Ref<Closure> c(Ops::create(staticStack, tcpChannelPeer, optionalAnchor));
    return inTcpChannelPeerCreate(reinterpret_cast<PB_OBJ *>(c.get()), Ops::halt, Ops::traceCompleteAnchor, configurationFunc,
                                  Ops::signalState<&Closure::extEndSignal>, Ops::signalAdd<&Closure::extEndSignal>,
                                  Ops::signalDel<&Closure::extEndSignal>, Ops::error, Ops::errorAdd, Ops::errorDel, Ops::mapped,
                                  Ops::mappedAdd, Ops::mappedDel, Ops::mappedLocalAddress, activeFunc, activeAddFunc,
                                  activeDelFunc, sendBytesFunc, sendAddFunc, sendDelFunc, receiveBytesFunc, receiveAddFunc,
                                  receiveDelFunc, terminateFunc);
}
