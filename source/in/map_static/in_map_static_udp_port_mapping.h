/* UDP port mappings of a static mapping: local ports in a range are published shifted by an offset,
 * cyclically within 1..65535 (local port p is published as ((p - 1 + o) mod 65535) + 1). Copied on
 * write; the text is "<port range>, offset=<offset>". */
#ifndef IN_MAP_STATIC_UDP_PORT_MAPPING_H
#define IN_MAP_STATIC_UDP_PORT_MAPPING_H

#include "in/udp/in_udp_port_range.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inMapStaticUdpPortMapping, IN_MAP_STATIC_UDP_PORT_MAPPING);

/* Offset 0. */
PB_EXPORT IN_MAP_STATIC_UDP_PORT_MAPPING *inMapStaticUdpPortMappingCreate(IN_UDP_PORT_RANGE *portRange);
PB_EXPORT IN_MAP_STATIC_UDP_PORT_MAPPING *inMapStaticUdpPortMappingCreateFrom(IN_MAP_STATIC_UDP_PORT_MAPPING *source);
PB_EXPORT IN_UDP_PORT_RANGE *inMapStaticUdpPortMappingPortRange(IN_MAP_STATIC_UDP_PORT_MAPPING *mapping);
PB_EXPORT void inMapStaticUdpPortMappingSetPortRange(IN_MAP_STATIC_UDP_PORT_MAPPING **mapping, IN_UDP_PORT_RANGE *portRange);
PB_EXPORT PB_INT inMapStaticUdpPortMappingOffset(IN_MAP_STATIC_UDP_PORT_MAPPING *mapping);
/* Precondition: 0, or an absolute value 1..65535. */
PB_EXPORT void inMapStaticUdpPortMappingSetOffset(IN_MAP_STATIC_UDP_PORT_MAPPING **mapping, PB_INT offset);
/* "portRange" and "offset", always. */
PB_EXPORT PB_STORE *inMapStaticUdpPortMappingStore(IN_MAP_STATIC_UDP_PORT_MAPPING *mapping);
/* Null without a restorable "portRange"; an unusable "offset" leaves 0. */
PB_EXPORT IN_MAP_STATIC_UDP_PORT_MAPPING *inMapStaticUdpPortMappingTryRestore(PB_STORE *store);
/* The public port of a local port in the range (precondition: port 1..65535). */
PB_EXPORT PB_INT in___MapStaticUdpPortMappingMapPort(IN_MAP_STATIC_UDP_PORT_MAPPING *mapping, PB_INT port);

PB_EXTERN_C_END

#endif
