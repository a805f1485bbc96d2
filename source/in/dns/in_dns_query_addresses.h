/* A query for the addresses of a domain name, asked of an IN stack. Queries with the same question on one
 * stack share one implementation (running or cached); dropping a query does not stop its lookup. The
 * result vector is null (length 0) until a successful end. */
#ifndef IN_DNS_QUERY_ADDRESSES_H
#define IN_DNS_QUERY_ADDRESSES_H

#include "in/base/in_stack.h"
#include "in/dns/in_dns_data_in_srv.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inDnsQueryAddresses, IN_DNS_QUERY_ADDRESSES);

/* Precondition: the name passes inDnsIdnaDomainNameOk. */
PB_EXPORT IN_DNS_QUERY_ADDRESSES *inDnsQueryAddressesCreate(IN_STACK *stack, PB_STRING *domainName, TR_ANCHOR *optionalAnchor);
PB_EXPORT IN_STACK *inDnsQueryAddressesStack(IN_DNS_QUERY_ADDRESSES *query);
PB_EXPORT void inDnsQueryAddressesTraceCompleteAnchor(IN_DNS_QUERY_ADDRESSES *query, TR_ANCHOR *anchor);
PB_EXPORT PB_BOOL inDnsQueryAddressesEnd(IN_DNS_QUERY_ADDRESSES *query);
PB_EXPORT void inDnsQueryAddressesEndAddSignalable(IN_DNS_QUERY_ADDRESSES *query, PB_SIGNALABLE *signalable);
PB_EXPORT void inDnsQueryAddressesEndDelSignalable(IN_DNS_QUERY_ADDRESSES *query, PB_SIGNALABLE *signalable);
PB_EXPORT PB_BOOL inDnsQueryAddressesError(IN_DNS_QUERY_ADDRESSES *query);
PB_EXPORT void inDnsQueryAddressesErrorAddSignalable(IN_DNS_QUERY_ADDRESSES *query, PB_SIGNALABLE *signalable);
PB_EXPORT void inDnsQueryAddressesErrorDelSignalable(IN_DNS_QUERY_ADDRESSES *query, PB_SIGNALABLE *signalable);
PB_EXPORT PB_STRING *inDnsQueryAddressesDomainName(IN_DNS_QUERY_ADDRESSES *query);
PB_EXPORT PB_VECTOR *inDnsQueryAddressesAddressesVector(IN_DNS_QUERY_ADDRESSES *query);
PB_EXPORT PB_INT inDnsQueryAddressesAddressesLength(IN_DNS_QUERY_ADDRESSES *query);
PB_EXPORT IN_ADDRESS *inDnsQueryAddressesAddressAt(IN_DNS_QUERY_ADDRESSES *query, PB_INT index);
/* The best address: without a stack address the first one; otherwise the highest of 1000 for the stack
 * address's version plus the leading bits in common with it (the earlier of equals); null when none. */
PB_EXPORT IN_ADDRESS *inDnsQueryAddressesBestAddress(IN_DNS_QUERY_ADDRESSES *query);


PB_EXTERN_C_END

#endif
