/* The shared answer to the domain names of an address on one stack: ends once, with a result or an error, and
 * never changes afterwards. Made and cached by the stack (in_stack.h), filled by the resolver backend
 * (in_imp_dns.h), read by the public queries. Signalables of the end and error signals are notified on
 * the thread that ends it; the error signal is asserted before the end signal. */
#ifndef IN_DNS_QUERY_DOMAIN_NAMES_IMP_H
#define IN_DNS_QUERY_DOMAIN_NAMES_IMP_H

#include "pb/pb_signalable.h"
#include "pb/pb_string.h"
#include "pb/pb_vector.h"
#include "in/base/in_address.h"
#include "in/dns/in_dns_options.h"
#include "tr/tr_anchor.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(in___DnsQueryDomainNamesImp, IN___DNS_QUERY_DOMAIN_NAMES_IMP);

/* Precondition: options and the key are given. */
PB_EXPORT IN___DNS_QUERY_DOMAIN_NAMES_IMP *in___DnsQueryDomainNamesImpCreate(IN_DNS_OPTIONS *options, IN_ADDRESS *address, TR_ANCHOR *optionalAnchor);
PB_EXPORT IN_DNS_OPTIONS *in___DnsQueryDomainNamesImpOptions(IN___DNS_QUERY_DOMAIN_NAMES_IMP *imp);
PB_EXPORT IN_ADDRESS *in___DnsQueryDomainNamesImpAddress(IN___DNS_QUERY_DOMAIN_NAMES_IMP *imp);
PB_EXPORT void in___DnsQueryDomainNamesImpTraceCompleteAnchor(IN___DNS_QUERY_DOMAIN_NAMES_IMP *imp, TR_ANCHOR *anchor);
PB_EXPORT PB_BOOL in___DnsQueryDomainNamesImpEnd(IN___DNS_QUERY_DOMAIN_NAMES_IMP *imp);
PB_EXPORT void in___DnsQueryDomainNamesImpEndAddSignalable(IN___DNS_QUERY_DOMAIN_NAMES_IMP *imp, PB_SIGNALABLE *signalable);
PB_EXPORT void in___DnsQueryDomainNamesImpEndDelSignalable(IN___DNS_QUERY_DOMAIN_NAMES_IMP *imp, PB_SIGNALABLE *signalable);
PB_EXPORT PB_BOOL in___DnsQueryDomainNamesImpError(IN___DNS_QUERY_DOMAIN_NAMES_IMP *imp);
PB_EXPORT void in___DnsQueryDomainNamesImpErrorAddSignalable(IN___DNS_QUERY_DOMAIN_NAMES_IMP *imp, PB_SIGNALABLE *signalable);
PB_EXPORT void in___DnsQueryDomainNamesImpErrorDelSignalable(IN___DNS_QUERY_DOMAIN_NAMES_IMP *imp, PB_SIGNALABLE *signalable);
/* Null before a successful end; the length is 0 then. */
PB_EXPORT PB_VECTOR *in___DnsQueryDomainNamesImpDomainNamesVector(IN___DNS_QUERY_DOMAIN_NAMES_IMP *imp);
PB_EXPORT PB_INT in___DnsQueryDomainNamesImpDomainNamesLength(IN___DNS_QUERY_DOMAIN_NAMES_IMP *imp);
PB_EXPORT PB_STRING *in___DnsQueryDomainNamesImpDomainNameAt(IN___DNS_QUERY_DOMAIN_NAMES_IMP *imp, PB_INT index);
/* The first end of either kind wins; later ones are ignored. The vector holds only PB_STRING. */
PB_EXPORT void in___DnsQueryDomainNamesImpEndSet(IN___DNS_QUERY_DOMAIN_NAMES_IMP *imp, PB_VECTOR *domainNames);
PB_EXPORT void in___DnsQueryDomainNamesImpErrorSet(IN___DNS_QUERY_DOMAIN_NAMES_IMP *imp);

PB_EXTERN_C_END

#endif
