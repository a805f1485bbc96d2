#include "in/map_static/in_map_static_map_tcp.h"

#include "in/in_module.h"
#include "in/map_static/in_map_static_map_imp.hpp"
#include "pb/pb_ref.hpp"

struct IN_MAP_STATIC_MAP_TCP {
    PB___OBJ_HEADER header;
    IN___MAP_STATIC_MAP_IMP *imp;
};

namespace {

void mapFree(PB_OBJ *o)
{
    auto *map = reinterpret_cast<IN_MAP_STATIC_MAP_TCP *>(o);
    in_imp::mapStaticMapImpHalt(map->imp);
    pbObjRelease(map->imp);
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_MAP_STATIC_MAP_TCP, &in___module, "IN_MAP_STATIC_MAP_TCP", mapFree, nullptr, nullptr);
PB_TYPE_DEFINE(inMapStaticMapTcp, IN_MAP_STATIC_MAP_TCP, in___sort_IN_MAP_STATIC_MAP_TCP)

IN_MAP_STATIC_MAP_TCP *inMapStaticMapTcpCreate(IN_MAP_STATIC_STACK *stack, IN_STACK *inStack, IN_TCP_ADDRESS *localTcpAddress,
                                         TR_ANCHOR *anchor)
{
    PB_ASSERT(stack);
    PB_ASSERT(inStack);
    PB_ASSERT(localTcpAddress);
    auto *map = static_cast<IN_MAP_STATIC_MAP_TCP *>(pb___ObjCreate(sizeof(IN_MAP_STATIC_MAP_TCP), &in___sort_IN_MAP_STATIC_MAP_TCP));
    map->imp = in_imp::mapStaticMapImpCreate(stack, inStack, localTcpAddress, nullptr, anchor);
    return map;
}

IN_MAP_STATIC_STACK *inMapStaticMapTcpStack(IN_MAP_STATIC_MAP_TCP *map)
{
    PB_ASSERT(map);
    return in_imp::mapStaticMapImpStack(map->imp);
}

IN_STACK *inMapStaticMapTcpInStack(IN_MAP_STATIC_MAP_TCP *map)
{
    PB_ASSERT(map);
    return in_imp::mapStaticMapImpInStack(map->imp);
}

IN_TCP_ADDRESS *inMapStaticMapTcpLocalAddress(IN_MAP_STATIC_MAP_TCP *map)
{
    PB_ASSERT(map);
    return in_imp::mapStaticMapImpLocalTcpAddress(map->imp);
}

void inMapStaticMapTcpTraceCompleteAnchor(IN_MAP_STATIC_MAP_TCP *map, TR_ANCHOR *anchor)
{
    PB_ASSERT(map);
    in_imp::mapStaticMapImpTraceCompleteAnchor(map->imp, anchor);
}

PB_BOOL inMapStaticMapTcpEnd(IN_MAP_STATIC_MAP_TCP *map)
{
    PB_ASSERT(map);
    return in_imp::mapStaticMapImpEnd(map->imp) ? PB_TRUE : PB_FALSE;
}

void inMapStaticMapTcpEndAddSignalable(IN_MAP_STATIC_MAP_TCP *map, PB_SIGNALABLE *signalable)
{
    PB_ASSERT(map);
    in_imp::mapStaticMapImpEndAddSignalable(map->imp, signalable);
}

void inMapStaticMapTcpEndDelSignalable(IN_MAP_STATIC_MAP_TCP *map, PB_SIGNALABLE *signalable)
{
    PB_ASSERT(map);
    in_imp::mapStaticMapImpEndDelSignalable(map->imp, signalable);
}

PB_INT inMapStaticMapTcpResult(IN_MAP_STATIC_MAP_TCP *map)
{
    PB_ASSERT(map);
    return in_imp::mapStaticMapImpResult(map->imp);
}

PB_BOOL inMapStaticMapTcpHasResult(IN_MAP_STATIC_MAP_TCP *map) { return inMapStaticMapTcpResult(map) >= 0 ? PB_TRUE : PB_FALSE; }

IN_TCP_ADDRESS *inMapStaticMapTcpMappedLocalAddress(IN_MAP_STATIC_MAP_TCP *map)
{
    PB_ASSERT(map);
    return in_imp::mapStaticMapImpMappedLocalTcpAddress(map->imp);
}

PB_BOOL inMapStaticMapTcpHasMappedLocalAddress(IN_MAP_STATIC_MAP_TCP *map)
{
    pb::Ref<IN_TCP_ADDRESS> mapped(inMapStaticMapTcpMappedLocalAddress(map));
    return mapped ? PB_TRUE : PB_FALSE;
}
