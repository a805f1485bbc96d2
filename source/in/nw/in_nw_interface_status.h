/* Status of a network interface: a runtime enumeration built at module startup. */
#ifndef IN_NW_INTERFACE_STATUS_H
#define IN_NW_INTERFACE_STATUS_H

#include "pb/pb_string.h"

PB_EXTERN_C_BEGIN

#define IN_NW_INTERFACE_STATUS_DOWN ((PB_INT)0)
#define IN_NW_INTERFACE_STATUS_UP ((PB_INT)1)
#define IN_NW_INTERFACE_STATUS_OK(s) ((s) == IN_NW_INTERFACE_STATUS_DOWN || (s) == IN_NW_INTERFACE_STATUS_UP)

/* The status named by text, or -1. */
PB_EXPORT PB_INT inNwInterfaceStatusFromString(PB_STRING *text);
/* Precondition: status 0 or 1. */
PB_EXPORT PB_STRING *inNwInterfaceStatusToString(PB_INT status);

PB_EXPORT void in___NwInterfaceStatusStartup(void);
PB_EXPORT void in___NwInterfaceStatusShutdown(void);

PB_EXTERN_C_END

#endif
