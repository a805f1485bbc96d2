// Internal: the one computation behind IN_MAP_STATIC_MAP_TCP and IN_MAP_STATIC_MAP_UDP. Exactly one
// of the local addresses is given; the map resolves the options' host once (literal or DNS through
// the IN stack), picks the first address of the local address's IP version, moves the port through
// the first matching port mapping, and ends.
#ifndef IN_MAP_STATIC_MAP_IMP_HPP
#define IN_MAP_STATIC_MAP_IMP_HPP

#include "in/base/in_stack.h"
#include "in/map_static/in_map_static_stack.h"
#include "in/tcp/in_tcp_address.h"
#include "in/udp/in_udp_address.h"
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

} // namespace in_imp

#endif
