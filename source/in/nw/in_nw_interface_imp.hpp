// Internal: the implementation behind IN_NW_INTERFACE: its process polls the interface, and the
// change operations talk to the kernel under the interface's monitor.
#ifndef IN_NW_INTERFACE_IMP_HPP
#define IN_NW_INTERFACE_IMP_HPP

#include "in/nw/in_nw_interface.h"

typedef struct IN___NW_INTERFACE_IMP IN___NW_INTERFACE_IMP;

namespace in_imp {

IN___NW_INTERFACE_IMP *nwInterfaceImpCreate(PB_STRING *name, TR_ANCHOR *anchor);
// Stops the process for good (the public object is going).
void nwInterfaceImpHalt(IN___NW_INTERFACE_IMP *imp);
// The same, and waits for a run in progress to end (module shutdown: nothing may run afterwards).
void nwInterfaceImpHaltAndWait(IN___NW_INTERFACE_IMP *imp);
// Asks the interface to end: its process marks the snapshot ended and halts.
void nwInterfaceImpSetEnd(IN___NW_INTERFACE_IMP *imp);
// Polls at once, with the walk of the current cycle.
void nwInterfaceImpPollNow(IN___NW_INTERFACE_IMP *imp);
// The same on the calling thread: returns with the snapshot refreshed.
void nwInterfaceImpRefreshNow(IN___NW_INTERFACE_IMP *imp);

PB_STRING *nwInterfaceImpIdentifier(IN___NW_INTERFACE_IMP *imp);
IN_NW_INTERFACE_STATE *nwInterfaceImpState(IN___NW_INTERFACE_IMP *imp);
void nwInterfaceImpUpdateAddSignalable(IN___NW_INTERFACE_IMP *imp, PB_SIGNALABLE *signalable);
void nwInterfaceImpUpdateDelSignalable(IN___NW_INTERFACE_IMP *imp, PB_SIGNALABLE *signalable);
// The end alone, for the list: signalled once the snapshot is marked ended, without the monitor.
void nwInterfaceImpEndAddSignalable(IN___NW_INTERFACE_IMP *imp, PB_SIGNALABLE *signalable);
bool nwInterfaceImpEnded(IN___NW_INTERFACE_IMP *imp);
// Set by the list while it holds the interface: only then are the reports of its changes taken for ours.
void nwInterfaceImpSetListed(IN___NW_INTERFACE_IMP *imp, bool listed);
void nwInterfaceImpTraceCompleteAnchor(IN___NW_INTERFACE_IMP *imp, TR_ANCHOR *anchor);

bool nwInterfaceImpTrySetStatus(IN___NW_INTERFACE_IMP *imp, PB_INT status);
bool nwInterfaceImpTrySetLayer3UnicastAddress(IN___NW_INTERFACE_IMP *imp, IN_ADDRESS *address, IN_NETWORK *network);
bool nwInterfaceImpTryDelLayer3UnicastAddress(IN___NW_INTERFACE_IMP *imp, IN_ADDRESS *address);
bool nwInterfaceImpTryResolveInterfaceIndex(IN___NW_INTERFACE_IMP *imp, PB_INT *index);

} // namespace in_imp

#endif
