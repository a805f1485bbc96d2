/* TCP port mappings of a static mapping: local ports in a range are published shifted by an offset,
 * cyclically within 1..65535 (local port p is published as ((p - 1 + o) mod 65535) + 1). Copied on
 * write; the text is "<port range>, offset=<offset>". */
#ifndef IN_MAP_STATIC_TCP_PORT_MAPPING_H
#define IN_MAP_STATIC_TCP_PORT_MAPPING_H

#include "in/tcp/in_tcp_port_range.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inMapStaticTcpPortMapping, IN_MAP_STATIC_TCP_PORT_MAPPING);

/* Offset 0. */
PB_EXPORT IN_MAP_STATIC_TCP_PORT_MAPPING *inMapStaticTcpPortMappingCreate(IN_TCP_PORT_RANGE *portRange);
PB_EXPORT IN_MAP_STATIC_TCP_PORT_MAPPING *inMapStaticTcpPortMappingCreateFrom(IN_MAP_STATIC_TCP_PORT_MAPPING *source);
PB_EXPORT IN_TCP_PORT_RANGE *inMapStaticTcpPortMappingPortRange(IN_MAP_STATIC_TCP_PORT_MAPPING *mapping);
PB_EXPORT void inMapStaticTcpPortMappingSetPortRange(IN_MAP_STATIC_TCP_PORT_MAPPING **mapping, IN_TCP_PORT_RANGE *portRange);
PB_EXPORT PB_INT inMapStaticTcpPortMappingOffset(IN_MAP_STATIC_TCP_PORT_MAPPING *mapping);
/* Precondition: 0, or an absolute value 1..65535. */
PB_EXPORT void inMapStaticTcpPortMappingSetOffset(IN_MAP_STATIC_TCP_PORT_MAPPING **mapping, PB_INT offset);
/* "portRange" and "offset", always. */
PB_EXPORT PB_STORE *inMapStaticTcpPortMappingStore(IN_MAP_STATIC_TCP_PORT_MAPPING *mapping);
/* Null without a restorable "portRange"; an unusable "offset" leaves 0. */
PB_EXPORT IN_MAP_STATIC_TCP_PORT_MAPPING *inMapStaticTcpPortMappingTryRestore(PB_STORE *store);
/* The public port of a local port in the range (precondition: port 1..65535). */
PB_EXPORT PB_INT in___MapStaticTcpPortMappingMapPort(IN_MAP_STATIC_TCP_PORT_MAPPING *mapping, PB_INT port);

PB_EXTERN_C_END

#endif
