/* Flags of a network interface: a flag set built at module startup. */
#ifndef IN_NW_INTERFACE_FLAGS_H
#define IN_NW_INTERFACE_FLAGS_H

#include "pb/pb_flagset.h"
#include "pb/pb_string.h"

PB_EXTERN_C_BEGIN

#define IN_NW_INTERFACE_FLAGS_NONE ((PB_INT)0)
/* The status of this interface cannot be changed by the system. */
#define IN_NW_INTERFACE_FLAG_CANNOT_SET_STATUS ((PB_INT)1)
/* The interface is not to be shown. */
#define IN_NW_INTERFACE_FLAG_HIDE ((PB_INT)2)

/* Keeps the two flags, clears every other bit. */
PB_EXPORT PB_INT inNwInterfaceFlagsNormalize(PB_INT flags);
/* Parses a flag-set text, then normalizes. */
PB_EXPORT PB_INT inNwInterfaceFlagsFromString(PB_STRING *text);
/* Normalizes, then generates the text. */
PB_EXPORT PB_STRING *inNwInterfaceFlagsToString(PB_INT flags);

PB_EXPORT void in___NwInterfaceFlagsStartup(void);
PB_EXPORT void in___NwInterfaceFlagsShutdown(void);

PB_EXTERN_C_END

#endif
