/* A static map for one local TCP address: computed once, from the static stack's options at creation;
 * the result and the mapped (public) local address are known once the end signal is asserted. */
#ifndef IN_MAP_STATIC_MAP_TCP_H
#define IN_MAP_STATIC_MAP_TCP_H

#include "in/base/in_stack.h"
#include "in/map_static/in_map_static_map_result.h"
#include "in/map_static/in_map_static_stack.h"
#include "in/tcp/in_tcp_address.h"
#include "pb/pb_signalable.h"
#include "tr/tr_anchor.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inMapStaticMapTcp, IN_MAP_STATIC_MAP_TCP);

/* stack, inStack and the local address must be present. The first run is done on return: a literal
 * host gives the result at once. */
PB_EXPORT IN_MAP_STATIC_MAP_TCP *inMapStaticMapTcpCreate(IN_MAP_STATIC_STACK *stack, IN_STACK *inStack,
                                                   IN_TCP_ADDRESS *localTcpAddress, TR_ANCHOR *optionalAnchor);
PB_EXPORT IN_MAP_STATIC_STACK *inMapStaticMapTcpStack(IN_MAP_STATIC_MAP_TCP *map);
PB_EXPORT IN_STACK *inMapStaticMapTcpInStack(IN_MAP_STATIC_MAP_TCP *map);
PB_EXPORT IN_TCP_ADDRESS *inMapStaticMapTcpLocalAddress(IN_MAP_STATIC_MAP_TCP *map);
PB_EXPORT void inMapStaticMapTcpTraceCompleteAnchor(IN_MAP_STATIC_MAP_TCP *map, TR_ANCHOR *anchor);
PB_EXPORT PB_BOOL inMapStaticMapTcpEnd(IN_MAP_STATIC_MAP_TCP *map);
PB_EXPORT void inMapStaticMapTcpEndAddSignalable(IN_MAP_STATIC_MAP_TCP *map, PB_SIGNALABLE *signalable);
PB_EXPORT void inMapStaticMapTcpEndDelSignalable(IN_MAP_STATIC_MAP_TCP *map, PB_SIGNALABLE *signalable);
/* -1 before the end. */
PB_EXPORT PB_INT inMapStaticMapTcpResult(IN_MAP_STATIC_MAP_TCP *map);
PB_EXPORT PB_BOOL inMapStaticMapTcpHasResult(IN_MAP_STATIC_MAP_TCP *map);
/* Null unless the result is IN_MAP_STATIC_MAP_RESULT_MAPPED. */
PB_EXPORT IN_TCP_ADDRESS *inMapStaticMapTcpMappedLocalAddress(IN_MAP_STATIC_MAP_TCP *map);
PB_EXPORT PB_BOOL inMapStaticMapTcpHasMappedLocalAddress(IN_MAP_STATIC_MAP_TCP *map);

PB_EXTERN_C_END

#endif
