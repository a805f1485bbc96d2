// Internal: the process behind IN_FILTER that builds the address set and answers checks.
#ifndef IN_FILTER_IMP_HPP
#define IN_FILTER_IMP_HPP

#include "in/filter/in_filter.h"

typedef struct IN___FILTER_IMP IN___FILTER_IMP;

namespace in_imp {

IN___FILTER_IMP *filterImpCreate(IN_FILTER_OPTIONS *options, TR_ANCHOR *anchor);
void filterImpHalt(IN___FILTER_IMP *imp);
IN_FILTER_OPTIONS *filterImpOptions(IN___FILTER_IMP *imp);
void filterImpSetOptions(IN___FILTER_IMP *imp, IN_FILTER_OPTIONS *options);
bool filterImpCheck(IN___FILTER_IMP *imp, IN_ADDRESS *address);
bool filterImpCheckLiteral(IN___FILTER_IMP *imp, IN_ADDRESS *address);
void filterImpAddressSet(IN___FILTER_IMP *imp, PB_VECTOR **addresses, PB_VECTOR **matchingBits);
PB_INT filterImpRebuildsCompleted(IN___FILTER_IMP *imp);
void filterImpRebuildAddSignalable(IN___FILTER_IMP *imp, PB_SIGNALABLE *signalable);
void filterImpRebuildDelSignalable(IN___FILTER_IMP *imp, PB_SIGNALABLE *signalable);
PB_INT filterImpUpdateRegistrations(IN___FILTER_IMP *imp);
void filterImpTraceCompleteAnchor(IN___FILTER_IMP *imp, TR_ANCHOR *anchor);

} // namespace in_imp

#endif
