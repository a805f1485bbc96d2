#include "in/map_static/in_map_static_udp_port_mapping.h"

#include "in/in_module.h"
#include "in/map_static/in_map_static_port_mapping.hpp"

struct IN_MAP_STATIC_UDP_PORT_MAPPING : in_map_static::PortMapping<IN_UDP_PORT_RANGE> {};

extern "C" const PB_SORT in___sort_IN_MAP_STATIC_UDP_PORT_MAPPING;

namespace {

const in_map_static::RangeFuncs<IN_UDP_PORT_RANGE> rangeFuncs = {inUdpPortRangeStore, inUdpPortRangeTryRestore};
using Ops = in_map_static::PortMappingOps<IN_MAP_STATIC_UDP_PORT_MAPPING, IN_UDP_PORT_RANGE,
                                          in___sort_IN_MAP_STATIC_UDP_PORT_MAPPING, rangeFuncs>;

} // namespace

PB_SORT_DEFINE(in___sort_IN_MAP_STATIC_UDP_PORT_MAPPING, &in___module, "IN_MAP_STATIC_UDP_PORT_MAPPING", Ops::free,
               Ops::compare, Ops::toString);
PB_TYPE_DEFINE(inMapStaticUdpPortMapping, IN_MAP_STATIC_UDP_PORT_MAPPING, in___sort_IN_MAP_STATIC_UDP_PORT_MAPPING)

IN_MAP_STATIC_UDP_PORT_MAPPING *inMapStaticUdpPortMappingCreate(IN_UDP_PORT_RANGE *portRange) { return Ops::create(portRange); }
IN_MAP_STATIC_UDP_PORT_MAPPING *inMapStaticUdpPortMappingCreateFrom(IN_MAP_STATIC_UDP_PORT_MAPPING *source) { return Ops::createFrom(source); }
IN_UDP_PORT_RANGE *inMapStaticUdpPortMappingPortRange(IN_MAP_STATIC_UDP_PORT_MAPPING *mapping) { return Ops::range(mapping); }
void inMapStaticUdpPortMappingSetPortRange(IN_MAP_STATIC_UDP_PORT_MAPPING **mapping, IN_UDP_PORT_RANGE *portRange) { Ops::setRange(mapping, portRange); }
PB_INT inMapStaticUdpPortMappingOffset(IN_MAP_STATIC_UDP_PORT_MAPPING *mapping) { return Ops::offset(mapping); }
void inMapStaticUdpPortMappingSetOffset(IN_MAP_STATIC_UDP_PORT_MAPPING **mapping, PB_INT offset) { Ops::setOffset(mapping, offset); }
PB_STORE *inMapStaticUdpPortMappingStore(IN_MAP_STATIC_UDP_PORT_MAPPING *mapping) { return Ops::store(mapping); }
IN_MAP_STATIC_UDP_PORT_MAPPING *inMapStaticUdpPortMappingTryRestore(PB_STORE *store) { return Ops::tryRestore(store); }

PB_INT in___MapStaticUdpPortMappingMapPort(IN_MAP_STATIC_UDP_PORT_MAPPING *mapping, PB_INT port)
{
    PB_ASSERT(mapping);
    PB_ASSERT(port >= 1 && port <= 65535);
    return in_map_static::mapPort(port, mapping->offset);
}
