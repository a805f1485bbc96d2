/* MAC addresses of network interfaces: six bytes, copied on write. Text form: six two-digit
 * upper-case hexadecimal bytes joined by ":". */
#ifndef IN_NW_MAC_ADDRESS_H
#define IN_NW_MAC_ADDRESS_H

#include "pb/pb_buffer.h"
#include "pb/pb_string.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inNwMacAddress, IN_NW_MAC_ADDRESS);

#define IN_NW_MAC_ADDRESS_LENGTH ((PB_INT)6)

/* All six bytes zero. */
PB_EXPORT IN_NW_MAC_ADDRESS *inNwMacAddressCreate(void);
PB_EXPORT IN_NW_MAC_ADDRESS *inNwMacAddressCreateFrom(IN_NW_MAC_ADDRESS *source);
/* Six bytes. */
PB_EXPORT IN_NW_MAC_ADDRESS *inNwMacAddressCreateFromBytes(const uint8_t *bytes);
/* Six pieces separated by ":" (or else by "-"), each one or two hexadecimal digits; null otherwise. */
PB_EXPORT IN_NW_MAC_ADDRESS *inNwMacAddressTryCreateFromString(PB_STRING *text);
/* The first six bytes of buffer; null when it has fewer. */
PB_EXPORT IN_NW_MAC_ADDRESS *inNwMacAddressTryCreateFromBuffer(PB_BUFFER *buffer);

PB_EXPORT const uint8_t *inNwMacAddressBacking(IN_NW_MAC_ADDRESS *mac);
PB_EXPORT PB_INT inNwMacAddressLength(IN_NW_MAC_ADDRESS *mac);
/* index 0 to 5; byte 0 to 255. */
PB_EXPORT PB_INT inNwMacAddressByteAt(IN_NW_MAC_ADDRESS *mac, PB_INT index);
PB_EXPORT void inNwMacAddressSetByteAt(IN_NW_MAC_ADDRESS **mac, PB_INT index, PB_INT byte);
PB_EXPORT PB_BUFFER *inNwMacAddressToBuffer(IN_NW_MAC_ADDRESS *mac);

PB_EXTERN_C_END

#endif
