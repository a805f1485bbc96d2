/* Types of layer-2 addresses: a runtime enumeration built at module startup. */
#ifndef IN_NW_ADDRESS_TYPE_H
#define IN_NW_ADDRESS_TYPE_H

#include "pb/pb_string.h"

PB_EXTERN_C_BEGIN

#define IN_NW_ADDRESS_TYPE_MAC ((PB_INT)0)
#define IN_NW_ADDRESS_TYPE_OK(t) ((t) == IN_NW_ADDRESS_TYPE_MAC)

/* The type named by text, or -1. */
PB_EXPORT PB_INT inNwAddressTypeFromString(PB_STRING *text);
/* Precondition: a valid type. */
PB_EXPORT PB_STRING *inNwAddressTypeToString(PB_INT type);

PB_EXPORT void in___NwAddressTypeStartup(void);
PB_EXPORT void in___NwAddressTypeShutdown(void);

PB_EXTERN_C_END

#endif
