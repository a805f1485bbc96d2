// Internal: the process behind IN_MAP_STACK that follows the backend stack and makes its peer.
#ifndef IN_MAP_STACK_IMP_HPP
#define IN_MAP_STACK_IMP_HPP

#include "in/map/in_map_stack.h"

typedef struct IN___MAP_STACK_IMP IN___MAP_STACK_IMP;

namespace in_imp {

IN___MAP_STACK_IMP *mapStackImpCreate(IN_MAP_OPTIONS *options, TR_ANCHOR *anchor);
void mapStackImpHalt(IN___MAP_STACK_IMP *imp);
IN_MAP_OPTIONS *mapStackImpOptions(IN___MAP_STACK_IMP *imp);
void mapStackImpSetOptions(IN___MAP_STACK_IMP *imp, IN_MAP_OPTIONS *options);
void mapStackImpConfiguration(IN___MAP_STACK_IMP *imp, IN_MAP_OPTIONS **options, IN_MAP_STACK_PEER **peer);
void mapStackImpPeerAddSignalable(IN___MAP_STACK_IMP *imp, PB_SIGNALABLE *signalable);
void mapStackImpPeerDelSignalable(IN___MAP_STACK_IMP *imp, PB_SIGNALABLE *signalable);
void mapStackImpConfigurationAddSignalable(IN___MAP_STACK_IMP *imp, PB_SIGNALABLE *signalable);
void mapStackImpConfigurationDelSignalable(IN___MAP_STACK_IMP *imp, PB_SIGNALABLE *signalable);
void mapStackImpTraceCompleteAnchor(IN___MAP_STACK_IMP *imp, TR_ANCHOR *anchor);

} // namespace in_imp

#endif
