#include "in/map_static/in_map_static_udp_channel_closure.h"

#include "in/in_module.h"
#include "in/map_static/in_map_static_closure.hpp"

struct IN___MAP_STATIC_UDP_CHANNEL_CLOSURE : in_map_static::ClosureState<IN_UDP_CHANNEL_PEER, in_map_static::UdpMap> {};

PB_SORT_DEFINE(in___sort_IN___MAP_STATIC_UDP_CHANNEL_CLOSURE, &in___module,
               "IN___MAP_STATIC_UDP_CHANNEL_CLOSURE", pb::destroy<IN___MAP_STATIC_UDP_CHANNEL_CLOSURE>,
               nullptr, nullptr);

namespace {

using Closure = IN___MAP_STATIC_UDP_CHANNEL_CLOSURE;

// A UDP channel has no end of its own: its error is the wrapper's last signal.
struct Traits {
    using Closure = ::Closure;
    using Inner = IN_UDP_CHANNEL_PEER;
    using Map = in_map_static::UdpMap;
    static const PB_SORT *sort() { return &in___sort_IN___MAP_STATIC_UDP_CHANNEL_CLOSURE; }
    static constexpr const char *streamName = "IN___MAP_STATIC_UDP_CHANNEL";
    static constexpr const char *processName = "in___MapStaticUdpChannelClosureProcessFunc";
    static constexpr const char *innerErrorText = "[in___MapStaticUdpChannelClosureProcessFunc()] inUdpChannelPeerError(): true";
    static constexpr const char *innerEndText = nullptr;
    static constexpr const char *unmappedText =
        "[in___MapStaticUdpChannelClosureProcessFunc()] inMapStaticMapUdpHasMappedLocalAddress(): false";
    static constexpr const char *haltText = "[in___MapStaticUdpChannelClosureHaltFunc()]";
    static constexpr const char *noLocalText =
        "[in___MapStaticTryWrapUdpChannelPeer()] inUdpChannelPeerConfiguration(): no local address";

    static bool done(Closure *c) { return pbSignalAsserted(c->extErrorSignal.get()); }
    static bool innerError(Inner *inner) { return inUdpChannelPeerError(inner); }
    static bool innerEnded(Inner *) { return false; }
    static void finish(Closure *c, bool) { pbSignalAssert(c->extErrorSignal.get()); }
    static void watchInner(Inner *inner, PB_SIGNALABLE *s) { inUdpChannelPeerErrorAddSignalable(inner, s); }
    static void unwatchInner(Inner *inner, PB_SIGNALABLE *s) { inUdpChannelPeerErrorDelSignalable(inner, s); }
    static void localConfiguration(Inner *inner, IN_STACK **stack, IN_UDP_ADDRESS **local)
    {
        inUdpChannelPeerConfiguration(inner, stack, local, nullptr);
    }
};

using Ops = in_map_static::ClosureOps<Traits>;

void configurationFunc(PB_OBJ *obj, IN_STACK **stack, IN_UDP_ADDRESS **local, PB_INT *flags)
{
    inUdpChannelPeerConfiguration(Ops::of(obj)->inner.get(), stack, local, flags);
}

void sendBytesFunc(PB_OBJ *obj, IN_UDP_ADDRESS *remote, const void *bytes, PB_INT count)
{
    inUdpChannelPeerSendBytes(Ops::of(obj)->inner.get(), remote, bytes, count);
}

PB_BOOL receiveBytesFunc(PB_OBJ *obj, IN_UDP_ADDRESS **remote, void *bytes, PB_INT maxCount, PB_INT *received)
{
    return inUdpChannelPeerReceiveBytes(Ops::of(obj)->inner.get(), remote, bytes, maxCount, received);
}

void receiveAddFunc(PB_OBJ *obj, PB_ALERTABLE *a) { inUdpChannelPeerReceiveAddAlertable(Ops::of(obj)->inner.get(), a); }
void receiveDelFunc(PB_OBJ *obj, PB_ALERTABLE *a) { inUdpChannelPeerReceiveDelAlertable(Ops::of(obj)->inner.get(), a); }

} // namespace

IN_UDP_CHANNEL_PEER *in___MapStaticTryWrapUdpChannelPeer(IN_MAP_STATIC_STACK *staticStack, IN_UDP_CHANNEL_PEER *udpChannelPeer,
                                                         TR_ANCHOR *optionalAnchor)
{
    pb::Ref<Closure> c(Ops::create(staticStack, udpChannelPeer, optionalAnchor));
    return inUdpChannelPeerCreate(reinterpret_cast<PB_OBJ *>(c.get()), Ops::halt, Ops::traceCompleteAnchor, configurationFunc,
                                  Ops::error, Ops::errorAdd, Ops::errorDel, Ops::mapped, Ops::mappedAdd, Ops::mappedDel,
                                  Ops::mappedLocalAddress, sendBytesFunc, receiveBytesFunc, receiveAddFunc, receiveDelFunc);
}
