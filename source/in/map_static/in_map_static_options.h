/* Options of a static mapping, copied on write: the public host in front of the system (a domain name
 * or an address text, or none) and, per transport, an ordered list of port mappings. No compare. */
#ifndef IN_MAP_STATIC_OPTIONS_H
#define IN_MAP_STATIC_OPTIONS_H

#include "in/map_static/in_map_static_tcp_port_mapping.h"
#include "in/map_static/in_map_static_udp_port_mapping.h"
#include "pb/pb_store.h"
#include "pb/pb_vector.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inMapStaticOptions, IN_MAP_STATIC_OPTIONS);

PB_EXPORT IN_MAP_STATIC_OPTIONS *inMapStaticOptionsCreate(void);
PB_EXPORT IN_MAP_STATIC_OPTIONS *inMapStaticOptionsCreateFrom(IN_MAP_STATIC_OPTIONS *source);

PB_EXPORT PB_STRING *inMapStaticOptionsHost(IN_MAP_STATIC_OPTIONS *options);
PB_EXPORT PB_BOOL inMapStaticOptionsHasHost(IN_MAP_STATIC_OPTIONS *options);
/* Precondition: a domain name (inDnsIdnaDomainNameOk) or an address text. */
PB_EXPORT void inMapStaticOptionsSetHost(IN_MAP_STATIC_OPTIONS **options, PB_STRING *host);
PB_EXPORT void inMapStaticOptionsDelHost(IN_MAP_STATIC_OPTIONS **options);
/* Whether a text may be a host. */
PB_EXPORT PB_BOOL in___MapStaticOptionsHostOk(PB_STRING *host);

/* TCP port mappings, in order (the first whose range holds a port applies). Vectors hold only
 * IN_MAP_STATIC_TCP_PORT_MAPPING objects; a mapping handed in must be present. */
PB_EXPORT PB_INT inMapStaticOptionsTcpPortMappingsLength(IN_MAP_STATIC_OPTIONS *options);
PB_EXPORT PB_VECTOR *inMapStaticOptionsTcpPortMappingsVector(IN_MAP_STATIC_OPTIONS *options);
PB_EXPORT void inMapStaticOptionsSetTcpPortMappingsVector(IN_MAP_STATIC_OPTIONS **options, PB_VECTOR *vector);
PB_EXPORT void inMapStaticOptionsClearTcpPortMappings(IN_MAP_STATIC_OPTIONS **options);
PB_EXPORT IN_MAP_STATIC_TCP_PORT_MAPPING *inMapStaticOptionsTcpPortMappingAt(IN_MAP_STATIC_OPTIONS *options, PB_INT index);
PB_EXPORT void inMapStaticOptionsSetTcpPortMappingAt(IN_MAP_STATIC_OPTIONS **options, PB_INT index, IN_MAP_STATIC_TCP_PORT_MAPPING *mapping);
PB_EXPORT void inMapStaticOptionsDelTcpPortMappingAt(IN_MAP_STATIC_OPTIONS **options, PB_INT index);
PB_EXPORT void inMapStaticOptionsAppendTcpPortMapping(IN_MAP_STATIC_OPTIONS **options, IN_MAP_STATIC_TCP_PORT_MAPPING *mapping);
PB_EXPORT void inMapStaticOptionsPrependTcpPortMapping(IN_MAP_STATIC_OPTIONS **options, IN_MAP_STATIC_TCP_PORT_MAPPING *mapping);
PB_EXPORT void inMapStaticOptionsInsertTcpPortMapping(IN_MAP_STATIC_OPTIONS **options, PB_INT index, IN_MAP_STATIC_TCP_PORT_MAPPING *mapping);

/* UDP port mappings, in order (the first whose range holds a port applies). Vectors hold only
 * IN_MAP_STATIC_UDP_PORT_MAPPING objects; a mapping handed in must be present. */
PB_EXPORT PB_INT inMapStaticOptionsUdpPortMappingsLength(IN_MAP_STATIC_OPTIONS *options);
PB_EXPORT PB_VECTOR *inMapStaticOptionsUdpPortMappingsVector(IN_MAP_STATIC_OPTIONS *options);
PB_EXPORT void inMapStaticOptionsSetUdpPortMappingsVector(IN_MAP_STATIC_OPTIONS **options, PB_VECTOR *vector);
PB_EXPORT void inMapStaticOptionsClearUdpPortMappings(IN_MAP_STATIC_OPTIONS **options);
PB_EXPORT IN_MAP_STATIC_UDP_PORT_MAPPING *inMapStaticOptionsUdpPortMappingAt(IN_MAP_STATIC_OPTIONS *options, PB_INT index);
PB_EXPORT void inMapStaticOptionsSetUdpPortMappingAt(IN_MAP_STATIC_OPTIONS **options, PB_INT index, IN_MAP_STATIC_UDP_PORT_MAPPING *mapping);
PB_EXPORT void inMapStaticOptionsDelUdpPortMappingAt(IN_MAP_STATIC_OPTIONS **options, PB_INT index);
PB_EXPORT void inMapStaticOptionsAppendUdpPortMapping(IN_MAP_STATIC_OPTIONS **options, IN_MAP_STATIC_UDP_PORT_MAPPING *mapping);
PB_EXPORT void inMapStaticOptionsPrependUdpPortMapping(IN_MAP_STATIC_OPTIONS **options, IN_MAP_STATIC_UDP_PORT_MAPPING *mapping);
PB_EXPORT void inMapStaticOptionsInsertUdpPortMapping(IN_MAP_STATIC_OPTIONS **options, PB_INT index, IN_MAP_STATIC_UDP_PORT_MAPPING *mapping);

/* "host" when present, "tcpPortMappings" and "udpPortMappings" always (arrays, in order). */
PB_EXPORT PB_STORE *inMapStaticOptionsStore(IN_MAP_STATIC_OPTIONS *options);
/* Never fails: an unacceptable host is left out, unusable mappings are skipped. */
PB_EXPORT IN_MAP_STATIC_OPTIONS *inMapStaticOptionsRestore(PB_STORE *store);

PB_EXTERN_C_END

#endif
