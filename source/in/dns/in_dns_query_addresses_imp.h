/* The shared answer to the addresses of a domain name on one stack: ends once, with a result or an error, and
 * never changes afterwards. Made and cached by the stack (in_stack.h), filled by the resolver backend
 * (in_imp_dns.h), read by the public queries. Signalables of the end and error signals are notified on
 * the thread that ends it; the error signal is asserted before the end signal. */
#ifndef IN_DNS_QUERY_ADDRESSES_IMP_H
#define IN_DNS_QUERY_ADDRESSES_IMP_H

#include "pb/pb_signalable.h"
#include "pb/pb_string.h"
#include "pb/pb_vector.h"
#include "in/base/in_address.h"
#include "in/dns/in_dns_options.h"
#include "tr/tr_anchor.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(in___DnsQueryAddressesImp, IN___DNS_QUERY_ADDRESSES_IMP);

/* Precondition: options and the key are given, the name passes inDnsIdnaDomainNameOk. */
PB_EXPORT IN___DNS_QUERY_ADDRESSES_IMP *in___DnsQueryAddressesImpCreate(IN_DNS_OPTIONS *options, PB_STRING *domainName, TR_ANCHOR *optionalAnchor);
PB_EXPORT IN_DNS_OPTIONS *in___DnsQueryAddressesImpOptions(IN___DNS_QUERY_ADDRESSES_IMP *imp);
PB_EXPORT PB_STRING *in___DnsQueryAddressesImpDomainName(IN___DNS_QUERY_ADDRESSES_IMP *imp);
PB_EXPORT void in___DnsQueryAddressesImpTraceCompleteAnchor(IN___DNS_QUERY_ADDRESSES_IMP *imp, TR_ANCHOR *anchor);
PB_EXPORT PB_BOOL in___DnsQueryAddressesImpEnd(IN___DNS_QUERY_ADDRESSES_IMP *imp);
PB_EXPORT void in___DnsQueryAddressesImpEndAddSignalable(IN___DNS_QUERY_ADDRESSES_IMP *imp, PB_SIGNALABLE *signalable);
PB_EXPORT void in___DnsQueryAddressesImpEndDelSignalable(IN___DNS_QUERY_ADDRESSES_IMP *imp, PB_SIGNALABLE *signalable);
PB_EXPORT PB_BOOL in___DnsQueryAddressesImpError(IN___DNS_QUERY_ADDRESSES_IMP *imp);
PB_EXPORT void in___DnsQueryAddressesImpErrorAddSignalable(IN___DNS_QUERY_ADDRESSES_IMP *imp, PB_SIGNALABLE *signalable);
PB_EXPORT void in___DnsQueryAddressesImpErrorDelSignalable(IN___DNS_QUERY_ADDRESSES_IMP *imp, PB_SIGNALABLE *signalable);
/* Null before a successful end; the length is 0 then. */
PB_EXPORT PB_VECTOR *in___DnsQueryAddressesImpAddressesVector(IN___DNS_QUERY_ADDRESSES_IMP *imp);
PB_EXPORT PB_INT in___DnsQueryAddressesImpAddressesLength(IN___DNS_QUERY_ADDRESSES_IMP *imp);
PB_EXPORT IN_ADDRESS *in___DnsQueryAddressesImpAddressAt(IN___DNS_QUERY_ADDRESSES_IMP *imp, PB_INT index);
/* The first end of either kind wins; later ones are ignored. The vector holds only IN_ADDRESS. */
PB_EXPORT void in___DnsQueryAddressesImpEndSet(IN___DNS_QUERY_ADDRESSES_IMP *imp, PB_VECTOR *addresses);
PB_EXPORT void in___DnsQueryAddressesImpErrorSet(IN___DNS_QUERY_ADDRESSES_IMP *imp);

PB_EXTERN_C_END

#endif
