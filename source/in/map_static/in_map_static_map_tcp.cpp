#include "in/map_static/in_map_static_map_tcp.h"

#include "in/in_module.h"
#include "in/map_static/in_map_static_map_imp.hpp"

struct IN_MAP_STATIC_MAP_TCP : in_imp::MapObject {};

extern "C" const PB_SORT in___sort_IN_MAP_STATIC_MAP_TCP;

namespace {

using Ops = in_imp::MapOps<IN_MAP_STATIC_MAP_TCP, IN_TCP_ADDRESS, in___sort_IN_MAP_STATIC_MAP_TCP>;

} // namespace

PB_SORT_DEFINE(in___sort_IN_MAP_STATIC_MAP_TCP, &in___module, "IN_MAP_STATIC_MAP_TCP", Ops::free, nullptr, nullptr);
PB_TYPE_DEFINE(inMapStaticMapTcp, IN_MAP_STATIC_MAP_TCP, in___sort_IN_MAP_STATIC_MAP_TCP)

IN_MAP_STATIC_MAP_TCP *inMapStaticMapTcpCreate(IN_MAP_STATIC_STACK *stack, IN_STACK *inStack, IN_TCP_ADDRESS *localTcpAddress,
                                         TR_ANCHOR *anchor)
{
    return Ops::create(stack, inStack, localTcpAddress, anchor);
}

IN_MAP_STATIC_STACK *inMapStaticMapTcpStack(IN_MAP_STATIC_MAP_TCP *map) { return Ops::stack(map); }
IN_STACK *inMapStaticMapTcpInStack(IN_MAP_STATIC_MAP_TCP *map) { return Ops::inStack(map); }
IN_TCP_ADDRESS *inMapStaticMapTcpLocalAddress(IN_MAP_STATIC_MAP_TCP *map) { return Ops::localAddress(map); }
void inMapStaticMapTcpTraceCompleteAnchor(IN_MAP_STATIC_MAP_TCP *map, TR_ANCHOR *anchor) { Ops::traceCompleteAnchor(map, anchor); }
PB_BOOL inMapStaticMapTcpEnd(IN_MAP_STATIC_MAP_TCP *map) { return Ops::end(map); }
void inMapStaticMapTcpEndAddSignalable(IN_MAP_STATIC_MAP_TCP *map, PB_SIGNALABLE *signalable) { Ops::endAdd(map, signalable); }
void inMapStaticMapTcpEndDelSignalable(IN_MAP_STATIC_MAP_TCP *map, PB_SIGNALABLE *signalable) { Ops::endDel(map, signalable); }
PB_INT inMapStaticMapTcpResult(IN_MAP_STATIC_MAP_TCP *map) { return Ops::result(map); }
PB_BOOL inMapStaticMapTcpHasResult(IN_MAP_STATIC_MAP_TCP *map) { return Ops::hasResult(map); }
IN_TCP_ADDRESS *inMapStaticMapTcpMappedLocalAddress(IN_MAP_STATIC_MAP_TCP *map) { return Ops::mappedLocalAddress(map); }
PB_BOOL inMapStaticMapTcpHasMappedLocalAddress(IN_MAP_STATIC_MAP_TCP *map) { return Ops::hasMappedLocalAddress(map); }
