/* Layer-2 addresses of network interfaces: a type and, for IN_NW_ADDRESS_TYPE_MAC, a MAC address.
 * Immutable. Compare by type, then by MAC (absent first). */
#ifndef IN_NW_ADDRESS_H
#define IN_NW_ADDRESS_H

#include "pb/pb_store.h"
#include "in/nw/in_nw_address_type.h"
#include "in/nw/in_nw_mac_address.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inNwAddress, IN_NW_ADDRESS);

PB_EXPORT IN_NW_ADDRESS *inNwAddressCreateMac(IN_NW_MAC_ADDRESS *mac);
PB_EXPORT PB_INT inNwAddressType(IN_NW_ADDRESS *address);
/* The MAC or null. */
PB_EXPORT IN_NW_MAC_ADDRESS *inNwAddressMac(IN_NW_ADDRESS *address);
PB_EXPORT PB_BOOL inNwAddressHasMac(IN_NW_ADDRESS *address);
/* "type" (enumerant text) always, "mac" when present. */
PB_EXPORT PB_STORE *inNwAddressStore(IN_NW_ADDRESS *address);
/* Null unless "type" names the MAC type and "mac" parses as a MAC text. */
PB_EXPORT IN_NW_ADDRESS *inNwAddressTryRestore(PB_STORE *store);

PB_EXTERN_C_END

#endif
