/* A query for the domain names of an address, asked of an IN stack. Queries with the same question on one
 * stack share one implementation (running or cached); dropping a query does not stop its lookup. The
 * result vector is null (length 0) until a successful end. */
#ifndef IN_DNS_QUERY_DOMAIN_NAMES_H
#define IN_DNS_QUERY_DOMAIN_NAMES_H

#include "in/base/in_stack.h"
#include "in/dns/in_dns_data_in_srv.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inDnsQueryDomainNames, IN_DNS_QUERY_DOMAIN_NAMES);

/* Precondition: an address is given. */
PB_EXPORT IN_DNS_QUERY_DOMAIN_NAMES *inDnsQueryDomainNamesCreate(IN_STACK *stack, IN_ADDRESS *address, TR_ANCHOR *optionalAnchor);
PB_EXPORT IN_STACK *inDnsQueryDomainNamesStack(IN_DNS_QUERY_DOMAIN_NAMES *query);
PB_EXPORT void inDnsQueryDomainNamesTraceCompleteAnchor(IN_DNS_QUERY_DOMAIN_NAMES *query, TR_ANCHOR *anchor);
PB_EXPORT PB_BOOL inDnsQueryDomainNamesEnd(IN_DNS_QUERY_DOMAIN_NAMES *query);
PB_EXPORT void inDnsQueryDomainNamesEndAddSignalable(IN_DNS_QUERY_DOMAIN_NAMES *query, PB_SIGNALABLE *signalable);
PB_EXPORT void inDnsQueryDomainNamesEndDelSignalable(IN_DNS_QUERY_DOMAIN_NAMES *query, PB_SIGNALABLE *signalable);
PB_EXPORT PB_BOOL inDnsQueryDomainNamesError(IN_DNS_QUERY_DOMAIN_NAMES *query);
PB_EXPORT void inDnsQueryDomainNamesErrorAddSignalable(IN_DNS_QUERY_DOMAIN_NAMES *query, PB_SIGNALABLE *signalable);
PB_EXPORT void inDnsQueryDomainNamesErrorDelSignalable(IN_DNS_QUERY_DOMAIN_NAMES *query, PB_SIGNALABLE *signalable);
PB_EXPORT IN_ADDRESS *inDnsQueryDomainNamesAddress(IN_DNS_QUERY_DOMAIN_NAMES *query);
PB_EXPORT PB_VECTOR *inDnsQueryDomainNamesDomainNamesVector(IN_DNS_QUERY_DOMAIN_NAMES *query);
PB_EXPORT PB_INT inDnsQueryDomainNamesDomainNamesLength(IN_DNS_QUERY_DOMAIN_NAMES *query);
PB_EXPORT PB_STRING *inDnsQueryDomainNamesDomainNameAt(IN_DNS_QUERY_DOMAIN_NAMES *query, PB_INT index);


PB_EXTERN_C_END

#endif
