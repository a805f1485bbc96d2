/* One host that a filter allows, with the ways it becomes addresses (in_filter_entry_flags.h), an
 * optional address version that drops addresses of the other version, optional matching bits that
 * widen each address to a prefix, and the DNS SRV prefixes under which SRV records are looked up. A
 * value object, copied on write. */
#ifndef IN_FILTER_ENTRY_H
#define IN_FILTER_ENTRY_H

#include "in/filter/in_filter_entry_flags.h"
#include "pb/pb_store.h"
#include "pb/pb_string.h"
#include "pb/pb_vector.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inFilterEntry, IN_FILTER_ENTRY);

/* A host is acceptable when it is a valid host name (a domain name under the STD3 rules) or an IP
 * address text. False for null. */
PB_EXPORT PB_BOOL in___FilterEntryHostIsDomainName(PB_STRING *host);
PB_EXPORT PB_BOOL in___FilterEntryHostOk(PB_STRING *host);

/* Precondition: host is acceptable. */
PB_EXPORT IN_FILTER_ENTRY *inFilterEntryCreate(PB_STRING *host);
PB_EXPORT IN_FILTER_ENTRY *inFilterEntryCreateFrom(IN_FILTER_ENTRY *source);

PB_EXPORT PB_STRING *inFilterEntryHost(IN_FILTER_ENTRY *entry);
PB_EXPORT void inFilterEntrySetHost(IN_FILTER_ENTRY **entry, PB_STRING *host);

PB_EXPORT PB_INT inFilterEntryFlags(IN_FILTER_ENTRY *entry);
PB_EXPORT void inFilterEntrySetFlags(IN_FILTER_ENTRY **entry, PB_INT flags);

/* -1 when absent. */
PB_EXPORT PB_INT inFilterEntryAddressVersion(IN_FILTER_ENTRY *entry);
PB_EXPORT PB_BOOL inFilterEntryHasAddressVersion(IN_FILTER_ENTRY *entry);
PB_EXPORT void inFilterEntrySetAddressVersion(IN_FILTER_ENTRY **entry, PB_INT version);
PB_EXPORT void inFilterEntryDelAddressVersion(IN_FILTER_ENTRY **entry);

/* -1 when absent (only the exact address matches). No upper bound: the filter clamps to the width. */
PB_EXPORT PB_INT inFilterEntryAddressMatchingBits(IN_FILTER_ENTRY *entry);
PB_EXPORT PB_BOOL inFilterEntryHasAddressMatchingBits(IN_FILTER_ENTRY *entry);
PB_EXPORT void inFilterEntrySetAddressMatchingBits(IN_FILTER_ENTRY **entry, PB_INT bits);
PB_EXPORT void inFilterEntryDelAddressMatchingBits(IN_FILTER_ENTRY **entry);

/* Every prefix must be a valid domain name (inDnsIdnaDomainNameOk). */
PB_EXPORT PB_INT inFilterEntryDnsSrvPrefixesLength(IN_FILTER_ENTRY *entry);
PB_EXPORT PB_VECTOR *inFilterEntryDnsSrvPrefixesVector(IN_FILTER_ENTRY *entry);
PB_EXPORT void inFilterEntrySetDnsSrvPrefixesVector(IN_FILTER_ENTRY **entry, PB_VECTOR *prefixes);
PB_EXPORT void inFilterEntryClearDnsSrvPrefixes(IN_FILTER_ENTRY **entry);
PB_EXPORT PB_STRING *inFilterEntryDnsSrvPrefixAt(IN_FILTER_ENTRY *entry, PB_INT index);
PB_EXPORT void inFilterEntrySetDnsSrvPrefixAt(IN_FILTER_ENTRY **entry, PB_INT index, PB_STRING *prefix);
PB_EXPORT void inFilterEntryDelDnsSrvPrefixAt(IN_FILTER_ENTRY **entry, PB_INT index);
PB_EXPORT void inFilterEntryAppendDnsSrvPrefix(IN_FILTER_ENTRY **entry, PB_STRING *prefix);
PB_EXPORT void inFilterEntryPrependDnsSrvPrefix(IN_FILTER_ENTRY **entry, PB_STRING *prefix);
PB_EXPORT void inFilterEntryInsertDnsSrvPrefix(IN_FILTER_ENTRY **entry, PB_INT index, PB_STRING *prefix);

/* "host", "flags", "addressVersion" and "addressMatchingBits" when present, "dnsSrvPrefixes" always. */
PB_EXPORT PB_STORE *inFilterEntryStore(IN_FILTER_ENTRY *entry);
/* Null when "host" is missing or not acceptable; other unusable values are skipped. */
PB_EXPORT IN_FILTER_ENTRY *inFilterEntryTryRestore(PB_STORE *store);

PB_EXTERN_C_END

#endif
