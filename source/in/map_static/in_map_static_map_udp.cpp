#include "in/map_static/in_map_static_map_udp.h"

#include "in/in_module.h"
#include "in/map_static/in_map_static_map_imp.hpp"
#include "pb/pb_ref.hpp"

struct IN_MAP_STATIC_MAP_UDP {
    PB___OBJ_HEADER header;
    IN___MAP_STATIC_MAP_IMP *imp;
};

namespace {

void mapFree(PB_OBJ *o)
{
    auto *map = reinterpret_cast<IN_MAP_STATIC_MAP_UDP *>(o);
    in_imp::mapStaticMapImpHalt(map->imp);
    pbObjRelease(map->imp);
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_MAP_STATIC_MAP_UDP, &in___module, "IN_MAP_STATIC_MAP_UDP", mapFree, nullptr, nullptr);
PB_TYPE_DEFINE(inMapStaticMapUdp, IN_MAP_STATIC_MAP_UDP, in___sort_IN_MAP_STATIC_MAP_UDP)

IN_MAP_STATIC_MAP_UDP *inMapStaticMapUdpCreate(IN_MAP_STATIC_STACK *stack, IN_STACK *inStack, IN_UDP_ADDRESS *localUdpAddress,
                                         TR_ANCHOR *anchor)
{
    PB_ASSERT(stack);
    PB_ASSERT(inStack);
    PB_ASSERT(localUdpAddress);
    auto *map = static_cast<IN_MAP_STATIC_MAP_UDP *>(pb___ObjCreate(sizeof(IN_MAP_STATIC_MAP_UDP), &in___sort_IN_MAP_STATIC_MAP_UDP));
    map->imp = in_imp::mapStaticMapImpCreate(stack, inStack, nullptr, localUdpAddress, anchor);
    return map;
}

IN_MAP_STATIC_STACK *inMapStaticMapUdpStack(IN_MAP_STATIC_MAP_UDP *map)
{
    PB_ASSERT(map);
    return in_imp::mapStaticMapImpStack(map->imp);
}

IN_STACK *inMapStaticMapUdpInStack(IN_MAP_STATIC_MAP_UDP *map)
{
    PB_ASSERT(map);
    return in_imp::mapStaticMapImpInStack(map->imp);
}

IN_UDP_ADDRESS *inMapStaticMapUdpLocalAddress(IN_MAP_STATIC_MAP_UDP *map)
{
    PB_ASSERT(map);
    return in_imp::mapStaticMapImpLocalUdpAddress(map->imp);
}

void inMapStaticMapUdpTraceCompleteAnchor(IN_MAP_STATIC_MAP_UDP *map, TR_ANCHOR *anchor)
{
    PB_ASSERT(map);
    in_imp::mapStaticMapImpTraceCompleteAnchor(map->imp, anchor);
}

PB_BOOL inMapStaticMapUdpEnd(IN_MAP_STATIC_MAP_UDP *map)
{
    PB_ASSERT(map);
    return in_imp::mapStaticMapImpEnd(map->imp) ? PB_TRUE : PB_FALSE;
}

void inMapStaticMapUdpEndAddSignalable(IN_MAP_STATIC_MAP_UDP *map, PB_SIGNALABLE *signalable)
{
    PB_ASSERT(map);
    in_imp::mapStaticMapImpEndAddSignalable(map->imp, signalable);
}

void inMapStaticMapUdpEndDelSignalable(IN_MAP_STATIC_MAP_UDP *map, PB_SIGNALABLE *signalable)
{
    PB_ASSERT(map);
    in_imp::mapStaticMapImpEndDelSignalable(map->imp, signalable);
}

PB_INT inMapStaticMapUdpResult(IN_MAP_STATIC_MAP_UDP *map)
{
    PB_ASSERT(map);
    return in_imp::mapStaticMapImpResult(map->imp);
}

PB_BOOL inMapStaticMapUdpHasResult(IN_MAP_STATIC_MAP_UDP *map) { return inMapStaticMapUdpResult(map) >= 0 ? PB_TRUE : PB_FALSE; }

IN_UDP_ADDRESS *inMapStaticMapUdpMappedLocalAddress(IN_MAP_STATIC_MAP_UDP *map)
{
    PB_ASSERT(map);
    return in_imp::mapStaticMapImpMappedLocalUdpAddress(map->imp);
}

PB_BOOL inMapStaticMapUdpHasMappedLocalAddress(IN_MAP_STATIC_MAP_UDP *map)
{
    pb::Ref<IN_UDP_ADDRESS> mapped(inMapStaticMapUdpMappedLocalAddress(map));
    return mapped ? PB_TRUE : PB_FALSE;
}
