/* A query for the SRV records of a service name (in the order of use), asked of an IN stack. Queries with the same question on one
 * stack share one implementation (running or cached); dropping a query does not stop its lookup. The
 * result vector is null (length 0) until a successful end. */
#ifndef IN_DNS_QUERY_SRV_H
#define IN_DNS_QUERY_SRV_H

#include "in/base/in_stack.h"
#include "in/dns/in_dns_data_in_srv.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inDnsQuerySrv, IN_DNS_QUERY_SRV);

/* Precondition: the name passes inDnsIdnaDomainNameOk. */
PB_EXPORT IN_DNS_QUERY_SRV *inDnsQuerySrvCreate(IN_STACK *stack, PB_STRING *service, TR_ANCHOR *optionalAnchor);
PB_EXPORT IN_STACK *inDnsQuerySrvStack(IN_DNS_QUERY_SRV *query);
PB_EXPORT void inDnsQuerySrvTraceCompleteAnchor(IN_DNS_QUERY_SRV *query, TR_ANCHOR *anchor);
PB_EXPORT PB_BOOL inDnsQuerySrvEnd(IN_DNS_QUERY_SRV *query);
PB_EXPORT void inDnsQuerySrvEndAddSignalable(IN_DNS_QUERY_SRV *query, PB_SIGNALABLE *signalable);
PB_EXPORT void inDnsQuerySrvEndDelSignalable(IN_DNS_QUERY_SRV *query, PB_SIGNALABLE *signalable);
PB_EXPORT PB_BOOL inDnsQuerySrvError(IN_DNS_QUERY_SRV *query);
PB_EXPORT void inDnsQuerySrvErrorAddSignalable(IN_DNS_QUERY_SRV *query, PB_SIGNALABLE *signalable);
PB_EXPORT void inDnsQuerySrvErrorDelSignalable(IN_DNS_QUERY_SRV *query, PB_SIGNALABLE *signalable);
PB_EXPORT PB_STRING *inDnsQuerySrvService(IN_DNS_QUERY_SRV *query);
PB_EXPORT PB_VECTOR *inDnsQuerySrvDataInSrvsVector(IN_DNS_QUERY_SRV *query);
PB_EXPORT PB_INT inDnsQuerySrvDataInSrvsLength(IN_DNS_QUERY_SRV *query);
PB_EXPORT IN_DNS_DATA_IN_SRV *inDnsQuerySrvDataInSrvAt(IN_DNS_QUERY_SRV *query, PB_INT index);


PB_EXTERN_C_END

#endif
