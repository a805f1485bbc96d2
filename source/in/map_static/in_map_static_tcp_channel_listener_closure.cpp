#include "in/map_static/in_map_static_tcp_channel_listener_closure.h"

#include "in/in_module.h"
#include "in/map_static/in_map_static_closure.hpp"

struct IN___MAP_STATIC_TCP_CHANNEL_LISTENER_CLOSURE
    : in_map_static::ClosureState<IN_TCP_CHANNEL_LISTENER_PEER, in_map_static::TcpMap> {};

PB_SORT_DEFINE(in___sort_IN___MAP_STATIC_TCP_CHANNEL_LISTENER_CLOSURE, &in___module,
               "IN___MAP_STATIC_TCP_CHANNEL_LISTENER_CLOSURE", pb::destroy<IN___MAP_STATIC_TCP_CHANNEL_LISTENER_CLOSURE>,
               nullptr, nullptr);

namespace {

using Closure = IN___MAP_STATIC_TCP_CHANNEL_LISTENER_CLOSURE;

// A listener has no end of its own: its error is the wrapper's last signal.
struct Traits {
    using Closure = ::Closure;
    using Inner = IN_TCP_CHANNEL_LISTENER_PEER;
    using Map = in_map_static::TcpMap;
    static const PB_SORT *sort() { return &in___sort_IN___MAP_STATIC_TCP_CHANNEL_LISTENER_CLOSURE; }
    static constexpr const char *streamName = "IN___MAP_STATIC_TCP_CHANNEL_LISTENER";
    static constexpr const char *processName = "in___MapStaticTcpChannelListenerClosureProcessFunc";
    static constexpr const char *innerErrorText =
        "[in___MapStaticTcpChannelListenerClosureProcessFunc()] inTcpChannelListenerPeerError(): true";
    static constexpr const char *innerEndText = nullptr;
    static constexpr const char *unmappedText =
        "[in___MapStaticTcpChannelListenerClosureProcessFunc()] inMapStaticMapTcpHasMappedLocalAddress(): false";
    static constexpr const char *haltText = "[in___MapStaticTcpChannelListenerClosureHaltFunc()]";
    static constexpr const char *noLocalText =
        "[in___MapStaticTryWrapTcpChannelListenerPeer()] inTcpChannelListenerPeerConfiguration(): no local address";

    static bool done(Closure *c) { return pbSignalAsserted(c->extErrorSignal.get()); }
    static bool innerError(Inner *inner) { return inTcpChannelListenerPeerError(inner); }
    static bool innerEnded(Inner *) { return false; }
    static void finish(Closure *c, bool) { pbSignalAssert(c->extErrorSignal.get()); }
    static void watchInner(Inner *inner, PB_SIGNALABLE *s) { inTcpChannelListenerPeerErrorAddSignalable(inner, s); }
    static void unwatchInner(Inner *inner, PB_SIGNALABLE *s) { inTcpChannelListenerPeerErrorDelSignalable(inner, s); }
    static void localConfiguration(Inner *inner, IN_STACK **stack, IN_TCP_ADDRESS **local)
    {
        inTcpChannelListenerPeerConfiguration(inner, stack, local, nullptr);
    }
};

using Ops = in_map_static::ClosureOps<Traits>;

void configurationFunc(PB_OBJ *obj, IN_STACK **stack, IN_TCP_ADDRESS **local, PB_INT *flags)
{
    inTcpChannelListenerPeerConfiguration(Ops::of(obj)->inner.get(), stack, local, flags);
}

IN_TCP_CHANNEL_PROPOSAL_PEER *listenFunc(PB_OBJ *obj) { return inTcpChannelListenerPeerListen(Ops::of(obj)->inner.get()); }
void listenAddFunc(PB_OBJ *obj, PB_ALERTABLE *a) { inTcpChannelListenerPeerListenAddAlertable(Ops::of(obj)->inner.get(), a); }
void listenDelFunc(PB_OBJ *obj, PB_ALERTABLE *a) { inTcpChannelListenerPeerListenDelAlertable(Ops::of(obj)->inner.get(), a); }

} // namespace

IN_TCP_CHANNEL_LISTENER_PEER *in___MapStaticTryWrapTcpChannelListenerPeer(IN_MAP_STATIC_STACK *staticStack,
                                                                         IN_TCP_CHANNEL_LISTENER_PEER *tcpChannelListenerPeer,
                                                                         TR_ANCHOR *optionalAnchor)
{
    pb::Ref<Closure> c(Ops::create(staticStack, tcpChannelListenerPeer, optionalAnchor));
    return inTcpChannelListenerPeerCreate(reinterpret_cast<PB_OBJ *>(c.get()), Ops::halt, Ops::traceCompleteAnchor,
                                          configurationFunc, Ops::error, Ops::errorAdd, Ops::errorDel, Ops::mapped,
                                          Ops::mappedAdd, Ops::mappedDel, Ops::mappedLocalAddress, listenFunc, listenAddFunc,
                                          listenDelFunc);
}
