/* How a filter entry's host becomes addresses: taken literally, resolved by a DNS address query, or
 * found through DNS SRV records under each of the entry's prefixes. A runtime flag set built at
 * module startup. */
#ifndef IN_FILTER_ENTRY_FLAGS_H
#define IN_FILTER_ENTRY_FLAGS_H

#include "pb/pb_string.h"

PB_EXTERN_C_BEGIN

#define IN_FILTER_ENTRY_FLAGS_NONE ((PB_INT)0)
#define IN_FILTER_ENTRY_FLAG_ADDRESS ((PB_INT)1)
#define IN_FILTER_ENTRY_FLAG_DNS_QUERY_ADDRESSES ((PB_INT)2)
#define IN_FILTER_ENTRY_FLAG_DNS_QUERY_SRV ((PB_INT)4)

/* Keeps the three defined bits. */
PB_EXPORT PB_INT inFilterEntryFlagsNormalize(PB_INT flags);
/* Parses a flag-set text, then normalizes; text must not be null. */
PB_EXPORT PB_INT inFilterEntryFlagsFromString(PB_STRING *text);
PB_EXPORT PB_STRING *inFilterEntryFlagsToString(PB_INT flags);

PB_EXPORT void in___FilterEntryFlagsStartup(void);
PB_EXPORT void in___FilterEntryFlagsShutdown(void);

PB_EXTERN_C_END

#endif
