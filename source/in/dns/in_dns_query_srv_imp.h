/* The shared answer to the SRV records of a service name on one stack: ends once, with a result or an error, and
 * never changes afterwards. Made and cached by the stack (in_stack.h), filled by the resolver backend
 * (in_imp_dns.h), read by the public queries. Signalables of the end and error signals are notified on
 * the thread that ends it; the error signal is asserted before the end signal. */
#ifndef IN_DNS_QUERY_SRV_IMP_H
#define IN_DNS_QUERY_SRV_IMP_H

#include "pb/pb_signalable.h"
#include "pb/pb_string.h"
#include "pb/pb_vector.h"
#include "in/dns/in_dns_data_in_srv.h"
#include "in/dns/in_dns_options.h"
#include "tr/tr_anchor.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(in___DnsQuerySrvImp, IN___DNS_QUERY_SRV_IMP);

/* Precondition: options and the key are given, the name passes inDnsIdnaDomainNameOk. */
PB_EXPORT IN___DNS_QUERY_SRV_IMP *in___DnsQuerySrvImpCreate(IN_DNS_OPTIONS *options, PB_STRING *service, TR_ANCHOR *optionalAnchor);
PB_EXPORT IN_DNS_OPTIONS *in___DnsQuerySrvImpOptions(IN___DNS_QUERY_SRV_IMP *imp);
PB_EXPORT PB_STRING *in___DnsQuerySrvImpService(IN___DNS_QUERY_SRV_IMP *imp);
PB_EXPORT void in___DnsQuerySrvImpTraceCompleteAnchor(IN___DNS_QUERY_SRV_IMP *imp, TR_ANCHOR *anchor);
PB_EXPORT PB_BOOL in___DnsQuerySrvImpEnd(IN___DNS_QUERY_SRV_IMP *imp);
PB_EXPORT void in___DnsQuerySrvImpEndAddSignalable(IN___DNS_QUERY_SRV_IMP *imp, PB_SIGNALABLE *signalable);
PB_EXPORT void in___DnsQuerySrvImpEndDelSignalable(IN___DNS_QUERY_SRV_IMP *imp, PB_SIGNALABLE *signalable);
PB_EXPORT PB_BOOL in___DnsQuerySrvImpError(IN___DNS_QUERY_SRV_IMP *imp);
PB_EXPORT void in___DnsQuerySrvImpErrorAddSignalable(IN___DNS_QUERY_SRV_IMP *imp, PB_SIGNALABLE *signalable);
PB_EXPORT void in___DnsQuerySrvImpErrorDelSignalable(IN___DNS_QUERY_SRV_IMP *imp, PB_SIGNALABLE *signalable);
/* Null before a successful end; the length is 0 then. */
PB_EXPORT PB_VECTOR *in___DnsQuerySrvImpDataInSrvsVector(IN___DNS_QUERY_SRV_IMP *imp);
PB_EXPORT PB_INT in___DnsQuerySrvImpDataInSrvsLength(IN___DNS_QUERY_SRV_IMP *imp);
PB_EXPORT IN_DNS_DATA_IN_SRV *in___DnsQuerySrvImpDataInSrvAt(IN___DNS_QUERY_SRV_IMP *imp, PB_INT index);
/* The first end of either kind wins; later ones are ignored. The vector holds only IN_DNS_DATA_IN_SRV. */
PB_EXPORT void in___DnsQuerySrvImpEndSet(IN___DNS_QUERY_SRV_IMP *imp, PB_VECTOR *dataInSrvs);
PB_EXPORT void in___DnsQuerySrvImpErrorSet(IN___DNS_QUERY_SRV_IMP *imp);

PB_EXTERN_C_END

#endif
