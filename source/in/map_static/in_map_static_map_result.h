/* How a static map ended: with a mapped local address, or why not. A runtime enumeration built at
 * module startup. */
#ifndef IN_MAP_STATIC_MAP_RESULT_H
#define IN_MAP_STATIC_MAP_RESULT_H

#include "pb/pb_string.h"

PB_EXTERN_C_BEGIN

#define IN_MAP_STATIC_MAP_RESULT_MAPPED ((PB_INT)0)
#define IN_MAP_STATIC_MAP_RESULT_ERROR_HOST ((PB_INT)1)
#define IN_MAP_STATIC_MAP_RESULT_ERROR_DNS ((PB_INT)2)
#define IN_MAP_STATIC_MAP_RESULT_ERROR_IN_ADDRESS_VERSION ((PB_INT)3)
#define IN_MAP_STATIC_MAP_RESULT_ERROR_PORT ((PB_INT)4)
#define IN_MAP_STATIC_MAP_RESULT_OK(r) ((r) >= IN_MAP_STATIC_MAP_RESULT_MAPPED && (r) <= IN_MAP_STATIC_MAP_RESULT_ERROR_PORT)

/* -1 when text names no result. */
PB_EXPORT PB_INT inMapStaticMapResultFromString(PB_STRING *text);
/* Precondition: IN_MAP_STATIC_MAP_RESULT_OK(result). */
PB_EXPORT PB_STRING *inMapStaticMapResultToString(PB_INT result);

PB_EXPORT void in___MapStaticMapResultStartup(void);
PB_EXPORT void in___MapStaticMapResultShutdown(void);

PB_EXTERN_C_END

#endif
