/* Snapshots of one network interface, copied on write. Fields, in the order of comparison: end,
 * display name, status, flags, layer-2 addresses, layer-2 MTU, receive and transmit speed (bit/s),
 * layer-3 unicast addresses, layer-3 networks. Absent integers (held as -1) and an absent display name
 * sort before present ones; the three sets hold each value once, in dictionary key order. */
#ifndef IN_NW_INTERFACE_STATE_H
#define IN_NW_INTERFACE_STATE_H

#include "pb/pb_store.h"
#include "pb/pb_string.h"
#include "pb/pb_vector.h"
#include "in/base/in_address.h"
#include "in/base/in_network.h"
#include "in/nw/in_nw_address.h"
#include "in/nw/in_nw_interface_flags.h"
#include "in/nw/in_nw_interface_status.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inNwInterfaceState, IN_NW_INTERFACE_STATE);

PB_EXPORT IN_NW_INTERFACE_STATE *inNwInterfaceStateCreate(void);
PB_EXPORT IN_NW_INTERFACE_STATE *inNwInterfaceStateCreateFrom(IN_NW_INTERFACE_STATE *source);

PB_EXPORT PB_BOOL inNwInterfaceStateEnd(IN_NW_INTERFACE_STATE *state);
PB_EXPORT void inNwInterfaceStateSetEnd(IN_NW_INTERFACE_STATE **state, PB_BOOL end);

PB_EXPORT PB_STRING *inNwInterfaceStateDisplayName(IN_NW_INTERFACE_STATE *state); /* null when absent */
PB_EXPORT PB_BOOL inNwInterfaceStateHasDisplayName(IN_NW_INTERFACE_STATE *state);
PB_EXPORT void inNwInterfaceStateSetDisplayName(IN_NW_INTERFACE_STATE **state, PB_STRING *name);
PB_EXPORT void inNwInterfaceStateDelDisplayName(IN_NW_INTERFACE_STATE **state);

PB_EXPORT PB_INT inNwInterfaceStateStatus(IN_NW_INTERFACE_STATE *state); /* -1 when absent */
PB_EXPORT PB_BOOL inNwInterfaceStateHasStatus(IN_NW_INTERFACE_STATE *state);
PB_EXPORT void inNwInterfaceStateSetStatus(IN_NW_INTERFACE_STATE **state, PB_INT status);
PB_EXPORT void inNwInterfaceStateDelStatus(IN_NW_INTERFACE_STATE **state);

PB_EXPORT PB_INT inNwInterfaceStateFlags(IN_NW_INTERFACE_STATE *state);
/* Normalizes. */
PB_EXPORT void inNwInterfaceStateSetFlags(IN_NW_INTERFACE_STATE **state, PB_INT flags);

PB_EXPORT PB_VECTOR *inNwInterfaceStateLayer2AddressesVector(IN_NW_INTERFACE_STATE *state);
PB_EXPORT PB_INT inNwInterfaceStateLayer2AddressesLength(IN_NW_INTERFACE_STATE *state);
PB_EXPORT IN_NW_ADDRESS *inNwInterfaceStateLayer2AddressAt(IN_NW_INTERFACE_STATE *state, PB_INT index);
PB_EXPORT PB_BOOL inNwInterfaceStateLayer2HasAddress(IN_NW_INTERFACE_STATE *state, IN_NW_ADDRESS *address);
PB_EXPORT void inNwInterfaceStateLayer2SetAddress(IN_NW_INTERFACE_STATE **state, IN_NW_ADDRESS *address);
PB_EXPORT void inNwInterfaceStateLayer2DelAddress(IN_NW_INTERFACE_STATE **state, IN_NW_ADDRESS *address);

/* Integers >= 0, -1 when absent. */
PB_EXPORT PB_INT inNwInterfaceStateLayer2Mtu(IN_NW_INTERFACE_STATE *state);
PB_EXPORT PB_BOOL inNwInterfaceStateLayer2HasMtu(IN_NW_INTERFACE_STATE *state);
PB_EXPORT void inNwInterfaceStateLayer2SetMtu(IN_NW_INTERFACE_STATE **state, PB_INT mtu);
PB_EXPORT void inNwInterfaceStateLayer2DelMtu(IN_NW_INTERFACE_STATE **state);
PB_EXPORT PB_INT inNwInterfaceStateLayer2SpeedReceive(IN_NW_INTERFACE_STATE *state);
PB_EXPORT PB_BOOL inNwInterfaceStateLayer2HasSpeedReceive(IN_NW_INTERFACE_STATE *state);
PB_EXPORT void inNwInterfaceStateLayer2SetSpeedReceive(IN_NW_INTERFACE_STATE **state, PB_INT bitsPerSecond);
PB_EXPORT void inNwInterfaceStateLayer2DelSpeedReceive(IN_NW_INTERFACE_STATE **state);
PB_EXPORT PB_INT inNwInterfaceStateLayer2SpeedTransmit(IN_NW_INTERFACE_STATE *state);
PB_EXPORT PB_BOOL inNwInterfaceStateLayer2HasSpeedTransmit(IN_NW_INTERFACE_STATE *state);
PB_EXPORT void inNwInterfaceStateLayer2SetSpeedTransmit(IN_NW_INTERFACE_STATE **state, PB_INT bitsPerSecond);
PB_EXPORT void inNwInterfaceStateLayer2DelSpeedTransmit(IN_NW_INTERFACE_STATE **state);

PB_EXPORT PB_VECTOR *inNwInterfaceStateLayer3UnicastAddressesVector(IN_NW_INTERFACE_STATE *state);
PB_EXPORT PB_INT inNwInterfaceStateLayer3UnicastAddressesLength(IN_NW_INTERFACE_STATE *state);
PB_EXPORT IN_ADDRESS *inNwInterfaceStateLayer3UnicastAddressAt(IN_NW_INTERFACE_STATE *state, PB_INT index);
PB_EXPORT PB_BOOL inNwInterfaceStateLayer3HasUnicastAddress(IN_NW_INTERFACE_STATE *state, IN_ADDRESS *address);
/* Precondition: a unicast address. */
PB_EXPORT void inNwInterfaceStateLayer3SetUnicastAddress(IN_NW_INTERFACE_STATE **state, IN_ADDRESS *address);
PB_EXPORT void inNwInterfaceStateLayer3DelUnicastAddress(IN_NW_INTERFACE_STATE **state, IN_ADDRESS *address);

PB_EXPORT PB_VECTOR *inNwInterfaceStateLayer3NetworksVector(IN_NW_INTERFACE_STATE *state);
PB_EXPORT PB_INT inNwInterfaceStateLayer3NetworksLength(IN_NW_INTERFACE_STATE *state);
PB_EXPORT IN_NETWORK *inNwInterfaceStateLayer3NetworkAt(IN_NW_INTERFACE_STATE *state, PB_INT index);
PB_EXPORT PB_BOOL inNwInterfaceStateLayer3HasNetwork(IN_NW_INTERFACE_STATE *state, IN_NETWORK *network);
PB_EXPORT void inNwInterfaceStateLayer3SetNetwork(IN_NW_INTERFACE_STATE **state, IN_NETWORK *network);
PB_EXPORT void inNwInterfaceStateLayer3DelNetwork(IN_NW_INTERFACE_STATE **state, IN_NETWORK *network);

/* "end", "flags" and the three arrays always; "displayName", "status", "layer2Mtu",
 * "layer2SpeedReceive", "layer2SpeedTransmit" when present. */
PB_EXPORT PB_STORE *inNwInterfaceStateStore(IN_NW_INTERFACE_STATE *state);
/* Never fails: what is absent or invalid is left at its initial value, invalid set elements are skipped. */
PB_EXPORT IN_NW_INTERFACE_STATE *inNwInterfaceStateRestore(PB_STORE *store);

PB_EXTERN_C_END

#endif
