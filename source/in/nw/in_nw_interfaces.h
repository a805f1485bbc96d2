/* The module-wide list of the host's network interfaces: polled every 5000 ms and, where the kernel
 * reports link and address changes, at once after each report. Objects that outlive the module may
 * still call these functions: once the module has shut down the list is empty and signals nothing. */
#ifndef IN_NW_INTERFACES_H
#define IN_NW_INTERFACES_H

#include "pb/pb_signalable.h"
#include "pb/pb_vector.h"
#include "in/nw/in_nw_interface.h"

PB_EXTERN_C_BEGIN

/* The current interfaces (IN_NW_INTERFACE), in the dictionary order of their names. */
PB_EXPORT PB_VECTOR *inNwInterfacesVector(void);
/* The interface of that name, or null. */
PB_EXPORT IN_NW_INTERFACE *inNwInterfacesInterfaceByIdentifier(PB_STRING *name);
/* Signalled when interfaces appear or disappear; one-shot. */
PB_EXPORT void inNwInterfacesUpdateAddSignalable(PB_SIGNALABLE *signalable);
PB_EXPORT void inNwInterfacesUpdateDelSignalable(PB_SIGNALABLE *signalable);

/* Runs one poll cycle on the calling thread: returns when the list and every interface's snapshot
 * show what the kernel shows now. */
PB_EXPORT void in___NwInterfacesPollNow(void);

/* Startup runs the first poll before it returns, so the list is filled when the module is up. */
PB_EXPORT void in___NwInterfacesStartup(void);
PB_EXPORT void in___NwInterfacesShutdown(void);
PB_EXPORT void in___NwInterfacesShutdownWait(void);

/* Registers signalable with the list's update signal and with that of every listed interface (register
 * again after each wake-up: interfaces appear); Del removes it from the same signals. */
PB_EXPORT void in___NwUtilInterfacesUpdateAddSignalable(PB_SIGNALABLE *signalable);
PB_EXPORT void in___NwUtilInterfacesUpdateDelSignalable(PB_SIGNALABLE *signalable);
/* The union of the layer-3 unicast addresses of all listed interfaces, each once, in dictionary order. */
PB_EXPORT PB_VECTOR *in___NwUtilGatherLayer3UnicastAddressesVector(void);

/* The module information: "interfaces", an array of {"identifier", "state"}. */
PB_EXPORT PB_STORE *in___CsModuleInfoFunc(void);

PB_EXTERN_C_END

#endif
