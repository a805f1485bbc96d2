#include "in/map_static/in_map_static_map_udp.h"

#include "in/in_module.h"
#include "in/map_static/in_map_static_map_imp.hpp"

struct IN_MAP_STATIC_MAP_UDP : in_imp::MapObject {};

extern "C" const PB_SORT in___sort_IN_MAP_STATIC_MAP_UDP;

namespace {

using Ops = in_imp::MapOps<IN_MAP_STATIC_MAP_UDP, IN_UDP_ADDRESS, in___sort_IN_MAP_STATIC_MAP_UDP>;

} // namespace

PB_SORT_DEFINE(in___sort_IN_MAP_STATIC_MAP_UDP, &in___module, "IN_MAP_STATIC_MAP_UDP", Ops::free, nullptr, nullptr);
PB_TYPE_DEFINE(inMapStaticMapUdp, IN_MAP_STATIC_MAP_UDP, in___sort_IN_MAP_STATIC_MAP_UDP)

IN_MAP_STATIC_MAP_UDP *inMapStaticMapUdpCreate(IN_MAP_STATIC_STACK *stack, IN_STACK *inStack, IN_UDP_ADDRESS *localUdpAddress,
                                         TR_ANCHOR *anchor)
{
    return Ops::create(stack, inStack, localUdpAddress, anchor);
}

IN_MAP_STATIC_STACK *inMapStaticMapUdpStack(IN_MAP_STATIC_MAP_UDP *map) { return Ops::stack(map); }
IN_STACK *inMapStaticMapUdpInStack(IN_MAP_STATIC_MAP_UDP *map) { return Ops::inStack(map); }
IN_UDP_ADDRESS *inMapStaticMapUdpLocalAddress(IN_MAP_STATIC_MAP_UDP *map) { return Ops::localAddress(map); }
void inMapStaticMapUdpTraceCompleteAnchor(IN_MAP_STATIC_MAP_UDP *map, TR_ANCHOR *anchor) { Ops::traceCompleteAnchor(map, anchor); }
PB_BOOL inMapStaticMapUdpEnd(IN_MAP_STATIC_MAP_UDP *map) { return Ops::end(map); }
void inMapStaticMapUdpEndAddSignalable(IN_MAP_STATIC_MAP_UDP *map, PB_SIGNALABLE *signalable) { Ops::endAdd(map, signalable); }
void inMapStaticMapUdpEndDelSignalable(IN_MAP_STATIC_MAP_UDP *map, PB_SIGNALABLE *signalable) { Ops::endDel(map, signalable); }
PB_INT inMapStaticMapUdpResult(IN_MAP_STATIC_MAP_UDP *map) { return Ops::result(map); }
PB_BOOL inMapStaticMapUdpHasResult(IN_MAP_STATIC_MAP_UDP *map) { return Ops::hasResult(map); }
IN_UDP_ADDRESS *inMapStaticMapUdpMappedLocalAddress(IN_MAP_STATIC_MAP_UDP *map) { return Ops::mappedLocalAddress(map); }
PB_BOOL inMapStaticMapUdpHasMappedLocalAddress(IN_MAP_STATIC_MAP_UDP *map) { return Ops::hasMappedLocalAddress(map); }
