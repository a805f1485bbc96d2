/* A static map for one local UDP address: computed once, from the static stack's options at creation;
 * the result and the mapped (public) local address are known once the end signal is asserted. */
#ifndef IN_MAP_STATIC_MAP_UDP_H
#define IN_MAP_STATIC_MAP_UDP_H

#include "in/base/in_stack.h"
#include "in/map_static/in_map_static_map_result.h"
#include "in/map_static/in_map_static_stack.h"
#include "in/udp/in_udp_address.h"
#include "pb/pb_signalable.h"
#include "tr/tr_anchor.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inMapStaticMapUdp, IN_MAP_STATIC_MAP_UDP);

/* stack, inStack and the local address must be present. The first run is done on return: a literal
 * host gives the result at once. */
PB_EXPORT IN_MAP_STATIC_MAP_UDP *inMapStaticMapUdpCreate(IN_MAP_STATIC_STACK *stack, IN_STACK *inStack,
                                                   IN_UDP_ADDRESS *localUdpAddress, TR_ANCHOR *optionalAnchor);
PB_EXPORT IN_MAP_STATIC_STACK *inMapStaticMapUdpStack(IN_MAP_STATIC_MAP_UDP *map);
PB_EXPORT IN_STACK *inMapStaticMapUdpInStack(IN_MAP_STATIC_MAP_UDP *map);
PB_EXPORT IN_UDP_ADDRESS *inMapStaticMapUdpLocalAddress(IN_MAP_STATIC_MAP_UDP *map);
PB_EXPORT void inMapStaticMapUdpTraceCompleteAnchor(IN_MAP_STATIC_MAP_UDP *map, TR_ANCHOR *anchor);
PB_EXPORT PB_BOOL inMapStaticMapUdpEnd(IN_MAP_STATIC_MAP_UDP *map);
PB_EXPORT void inMapStaticMapUdpEndAddSignalable(IN_MAP_STATIC_MAP_UDP *map, PB_SIGNALABLE *signalable);
PB_EXPORT void inMapStaticMapUdpEndDelSignalable(IN_MAP_STATIC_MAP_UDP *map, PB_SIGNALABLE *signalable);
/* -1 before the end. */
PB_EXPORT PB_INT inMapStaticMapUdpResult(IN_MAP_STATIC_MAP_UDP *map);
PB_EXPORT PB_BOOL inMapStaticMapUdpHasResult(IN_MAP_STATIC_MAP_UDP *map);
/* Null unless the result is IN_MAP_STATIC_MAP_RESULT_MAPPED. */
PB_EXPORT IN_UDP_ADDRESS *inMapStaticMapUdpMappedLocalAddress(IN_MAP_STATIC_MAP_UDP *map);
PB_EXPORT PB_BOOL inMapStaticMapUdpHasMappedLocalAddress(IN_MAP_STATIC_MAP_UDP *map);

PB_EXTERN_C_END

#endif
