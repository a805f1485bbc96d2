/* Blocking DNS questions for callers that want to wait. Each asks the stack (sharing running and
 * cached lookups), then waits for the end for at most the stack's max block duration
 * (inDnsOptionsMaxBlockDuration), or until the optional abort signal is asserted, and returns what the
 * query holds at that moment: a time-out, an abort, a failure or a disabled kind of query all give
 * null or an empty vector. A lookup still running goes on and its result is cached for later callers. */
#ifndef IN_DNS_QUERY_H
#define IN_DNS_QUERY_H

#include "in/dns/in_dns_query_addresses.h"
#include "in/dns/in_dns_query_domain_names.h"
#include "in/dns/in_dns_query_srv.h"
#include "pb/pb_signal.h"

PB_EXTERN_C_BEGIN

/* The best address (inDnsQueryAddressesBestAddress), or null. */
PB_EXPORT IN_ADDRESS *inDnsQueryAddressForDomainName(IN_STACK *stack, PB_STRING *domainName, PB_SIGNAL *optionalSignal,
                                                     TR_ANCHOR *optionalAnchor);
/* Never null. */
PB_EXPORT PB_VECTOR *inDnsQueryAddressesVectorForDomainName(IN_STACK *stack, PB_STRING *domainName,
                                                            PB_SIGNAL *optionalSignal, TR_ANCHOR *optionalAnchor);
/* The first domain name, or null. */
PB_EXPORT PB_STRING *inDnsQueryDomainNameForAddress(IN_STACK *stack, IN_ADDRESS *address, PB_SIGNAL *optionalSignal,
                                                    TR_ANCHOR *optionalAnchor);
/* Never null. */
PB_EXPORT PB_VECTOR *inDnsQueryDomainNamesVectorForAddress(IN_STACK *stack, IN_ADDRESS *address,
                                                           PB_SIGNAL *optionalSignal, TR_ANCHOR *optionalAnchor);
/* The SRV data in the order of use; never null. */
PB_EXPORT PB_VECTOR *inDnsQuerySrv(IN_STACK *stack, PB_STRING *service, PB_SIGNAL *optionalSignal,
                                   TR_ANCHOR *optionalAnchor);

PB_EXTERN_C_END

#endif
