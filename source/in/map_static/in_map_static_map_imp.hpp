// Internal: the one computation behind IN_MAP_STATIC_MAP_TCP and IN_MAP_STATIC_MAP_UDP, and the
// forwarding both public types share. Exactly one of the local addresses is given; the map resolves
// the options' host once (literal or DNS through the IN stack), picks the first address of the local
// address's IP version, moves the port through the first matching port mapping, and ends.
#ifndef IN_MAP_STATIC_MAP_IMP_HPP
#define IN_MAP_STATIC_MAP_IMP_HPP

#include <type_traits>

#include "in/base/in_stack.h"
#include "in/map_static/in_map_static_stack.h"
#include "in/tcp/in_tcp_address.h"
#include "in/udp/in_udp_address.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_signalable.h"
#include "tr/tr_anchor.h"

typedef struct IN___MAP_STATIC_MAP_IMP IN___MAP_STATIC_MAP_IMP;

namespace in_imp {

IN___MAP_STATIC_MAP_IMP *mapStaticMapImpCreate(IN_MAP_STATIC_STACK *stack, IN_STACK *inStack, IN_TCP_ADDRESS *localTcp,
                                               IN_UDP_ADDRESS *localUdp, TR_ANCHOR *anchor);
void mapStaticMapImpHalt(IN___MAP_STATIC_MAP_IMP *imp);
IN_MAP_STATIC_STACK *mapStaticMapImpStack(IN___MAP_STATIC_MAP_IMP *imp);
IN_STACK *mapStaticMapImpInStack(IN___MAP_STATIC_MAP_IMP *imp);
IN_TCP_ADDRESS *mapStaticMapImpLocalTcpAddress(IN___MAP_STATIC_MAP_IMP *imp);
IN_UDP_ADDRESS *mapStaticMapImpLocalUdpAddress(IN___MAP_STATIC_MAP_IMP *imp);
void mapStaticMapImpTraceCompleteAnchor(IN___MAP_STATIC_MAP_IMP *imp, TR_ANCHOR *anchor);
bool mapStaticMapImpEnd(IN___MAP_STATIC_MAP_IMP *imp);
void mapStaticMapImpEndAddSignalable(IN___MAP_STATIC_MAP_IMP *imp, PB_SIGNALABLE *signalable);
void mapStaticMapImpEndDelSignalable(IN___MAP_STATIC_MAP_IMP *imp, PB_SIGNALABLE *signalable);
PB_INT mapStaticMapImpResult(IN___MAP_STATIC_MAP_IMP *imp);
IN_TCP_ADDRESS *mapStaticMapImpMappedLocalTcpAddress(IN___MAP_STATIC_MAP_IMP *imp);
IN_UDP_ADDRESS *mapStaticMapImpMappedLocalUdpAddress(IN___MAP_STATIC_MAP_IMP *imp);

// The public map of one transport: an object that holds the computation and forwards to it. Each
// transport's source file derives its struct from MapObject, names its sort and forwards its public
// functions to MapOps.
struct MapObject {
    PB___OBJ_HEADER header;
    IN___MAP_STATIC_MAP_IMP *imp;
};

template <class T, class Address, const PB_SORT &sort>
struct MapOps {
    static constexpr bool tcp = std::is_same_v<Address, IN_TCP_ADDRESS>;
    static_assert(tcp || std::is_same_v<Address, IN_UDP_ADDRESS>);

    static void free(PB_OBJ *o)
    {
        auto *map = reinterpret_cast<T *>(o);
        mapStaticMapImpHalt(map->imp);
        pbObjRelease(map->imp);
    }

    static T *create(IN_MAP_STATIC_STACK *stack, IN_STACK *inStack, Address *local, TR_ANCHOR *anchor)
    {
        PB_ASSERT(stack);
        PB_ASSERT(inStack);
        PB_ASSERT(local);
        auto *map = static_cast<T *>(pb___ObjCreate(sizeof(T), &sort));
        if constexpr (tcp)
            map->imp = mapStaticMapImpCreate(stack, inStack, local, nullptr, anchor);
        else
            map->imp = mapStaticMapImpCreate(stack, inStack, nullptr, local, anchor);
        return map;
    }

    static IN_MAP_STATIC_STACK *stack(T *map)
    {
        PB_ASSERT(map);
        return mapStaticMapImpStack(map->imp);
    }

    static IN_STACK *inStack(T *map)
    {
        PB_ASSERT(map);
        return mapStaticMapImpInStack(map->imp);
    }

    static Address *localAddress(T *map)
    {
        PB_ASSERT(map);
        if constexpr (tcp)
            return mapStaticMapImpLocalTcpAddress(map->imp);
        else
            return mapStaticMapImpLocalUdpAddress(map->imp);
    }

    static void traceCompleteAnchor(T *map, TR_ANCHOR *anchor)
    {
        PB_ASSERT(map);
        mapStaticMapImpTraceCompleteAnchor(map->imp, anchor);
    }

    static PB_BOOL end(T *map)
    {
        PB_ASSERT(map);
        return mapStaticMapImpEnd(map->imp) ? PB_TRUE : PB_FALSE;
    }

    static void endAdd(T *map, PB_SIGNALABLE *signalable)
    {
        PB_ASSERT(map);
        mapStaticMapImpEndAddSignalable(map->imp, signalable);
    }

    static void endDel(T *map, PB_SIGNALABLE *signalable)
    {
        PB_ASSERT(map);
        mapStaticMapImpEndDelSignalable(map->imp, signalable);
    }

    static PB_INT result(T *map)
    {
        PB_ASSERT(map);
        return mapStaticMapImpResult(map->imp);
    }

    static PB_BOOL hasResult(T *map) { return result(map) >= 0 ? PB_TRUE : PB_FALSE; }

    static Address *mappedLocalAddress(T *map)
    {
        PB_ASSERT(map);
        if constexpr (tcp)
            return mapStaticMapImpMappedLocalTcpAddress(map->imp);
        else
            return mapStaticMapImpMappedLocalUdpAddress(map->imp);
    }

    static PB_BOOL hasMappedLocalAddress(T *map)
    {
        pb::Ref<Address> mapped(mappedLocalAddress(map));
        return mapped ? PB_TRUE : PB_FALSE;
    }
};

} // namespace in_imp

#endif
