/* Network interfaces of the host, one object per interface name, kept by the module's interface
 * list (in_nw_interfaces.h). Each publishes a snapshot of its state (in_nw_interface_state.h) that is
 * refreshed by polling and, where the kernel reports changes, as soon as a change is reported; the
 * update signal fires for each change of the snapshot. Once the interface is gone its snapshot has the
 * end flag set and stays. */
#ifndef IN_NW_INTERFACE_H
#define IN_NW_INTERFACE_H

#include "pb/pb_signalable.h"
#include "in/base/in_address.h"
#include "in/base/in_network.h"
#include "in/nw/in_nw_interface_state.h"
#include "tr/tr_anchor.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inNwInterface, IN_NW_INTERFACE);

PB_EXPORT PB_STRING *inNwInterfaceIdentifier(IN_NW_INTERFACE *interface);
PB_EXPORT IN_NW_INTERFACE_STATE *inNwInterfaceState(IN_NW_INTERFACE *interface);
/* One-shot: register again after each wake-up. */
PB_EXPORT void inNwInterfaceUpdateAddSignalable(IN_NW_INTERFACE *interface, PB_SIGNALABLE *signalable);
PB_EXPORT void inNwInterfaceUpdateDelSignalable(IN_NW_INTERFACE *interface, PB_SIGNALABLE *signalable);
PB_EXPORT void inNwInterfaceTraceCompleteAnchor(IN_NW_INTERFACE *interface, TR_ANCHOR *anchor);

/* Brings the interface up or down (status 0 or 1); true when the kernel shows the requested status
 * afterwards, or showed it already. The snapshot follows at the next poll. */
PB_EXPORT PB_BOOL in___NwInterfaceTrySetStatus(IN_NW_INTERFACE *interface, PB_INT status);
/* Adds a unicast address (with the prefix length of network when given; the full length otherwise),
 * announces an IPv4 address by gratuitous ARP, and refreshes the snapshot before returning.
 * Precondition: a given network contains the address. */
PB_EXPORT PB_BOOL in___NwInterfaceTrySetLayer3UnicastAddress(IN_NW_INTERFACE *interface, IN_ADDRESS *address,
                                                             IN_NETWORK *optionalNetwork);
/* Removes an address that the snapshot lists (succeeds at once when it lists none) with the prefix
 * length the address has on the interface, and refreshes the snapshot before returning. */
PB_EXPORT PB_BOOL in___NwInterfaceTryDelLayer3UnicastAddress(IN_NW_INTERFACE *interface, IN_ADDRESS *address);
/* *index is -1 first, then the kernel's interface index on success. */
PB_EXPORT PB_BOOL in___NwInterfaceTryResolveInterfaceIndex(IN_NW_INTERFACE *interface, PB_INT *index);

/* An interface for name outside the list, for tests of names the kernel cannot have (16 bytes and
 * more); anchor may be null. */
PB_EXPORT IN_NW_INTERFACE *in___NwInterfaceCreate(PB_STRING *name, TR_ANCHOR *anchor);

PB_EXTERN_C_END

#endif
