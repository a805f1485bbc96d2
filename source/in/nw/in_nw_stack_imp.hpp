// Internal: the process behind IN_NW_STACK that applies, retries and reverts.
#ifndef IN_NW_STACK_IMP_HPP
#define IN_NW_STACK_IMP_HPP

#include "in/nw/in_nw_stack.h"

typedef struct IN___NW_STACK_IMP IN___NW_STACK_IMP;

namespace in_imp {

IN___NW_STACK_IMP *nwStackImpCreate(IN_NW_OPTIONS *options, TR_ANCHOR *anchor);
// Reverts what the stack changed and stops it (the public object is going).
void nwStackImpHalt(IN___NW_STACK_IMP *imp);
// Waits until every stack whose halt was asked for has reverted and stopped (module shutdown).
void nwStackImpWaitForHalted();
IN_NW_OPTIONS *nwStackImpOptions(IN___NW_STACK_IMP *imp);
void nwStackImpSetOptions(IN___NW_STACK_IMP *imp, IN_NW_OPTIONS *options);
IN_NW_STACK_STATE *nwStackImpState(IN___NW_STACK_IMP *imp);
void nwStackImpUpdateAddSignalable(IN___NW_STACK_IMP *imp, PB_SIGNALABLE *signalable);
void nwStackImpUpdateDelSignalable(IN___NW_STACK_IMP *imp, PB_SIGNALABLE *signalable);
void nwStackImpTraceCompleteAnchor(IN___NW_STACK_IMP *imp, TR_ANCHOR *anchor);

} // namespace in_imp

#endif
