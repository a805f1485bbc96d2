/* The resolver backend: runs the lookups of the DNS query implementations with the system resolver
 * (getaddrinfo, getnameinfo, res_mkquery + res_send) on the process domain "IN_DNS" of four threads,
 * so that blocking calls hold up nothing else. Each call schedules one work item and returns at once;
 * the implementation is ended later on a worker thread. SRV lookups run one at a time process-wide.
 *
 * The limit of the design: four blocking workers. A lookup holds its worker until the system resolver
 * gives up; with a server that does not answer and the default resolv.conf (timeout 5 s, 2 attempts)
 * that is about 10 s per lookup, so four such lookups stop every other lookup for that long. */
#ifndef IN_IMP_DNS_H
#define IN_IMP_DNS_H

#include "in/dns/in_dns_query_addresses_imp.h"
#include "in/dns/in_dns_query_domain_names_imp.h"
#include "in/dns/in_dns_query_srv_imp.h"

PB_EXTERN_C_BEGIN

PB_EXPORT void in___ImpDnsQueryAddresses(IN___DNS_QUERY_ADDRESSES_IMP *imp);
PB_EXPORT void in___ImpDnsQueryDomainNames(IN___DNS_QUERY_DOMAIN_NAMES_IMP *imp);
PB_EXPORT void in___ImpDnsQuerySrv(IN___DNS_QUERY_SRV_IMP *imp);

/* Work items not yet done (for tests and shutdown). */
PB_EXPORT PB_INT in___ImpDnsOutstanding(void);

PB_EXPORT void in___ImpDnsStartup(void);
/* Waits for the work items still running (each is bounded by the resolver's own time-outs), then
 * releases the domain. */
PB_EXPORT void in___ImpDnsShutdown(void);

PB_EXTERN_C_END

#endif
