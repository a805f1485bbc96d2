#include "in/dns/in_dns_query_srv.h"

#include "in/dns/in_dns_query_imp.hpp"
#include "in/in_module.h"
#include "pb/pb_ref.hpp"

struct IN_DNS_QUERY_SRV {
    PB___OBJ_HEADER header;
    IN_STACK *stack;
    IN___DNS_QUERY_SRV_IMP *imp;
};

namespace {

void queryFree(PB_OBJ *obj)
{
    auto *q = reinterpret_cast<IN_DNS_QUERY_SRV *>(obj);
    pbObjClear(&q->imp);
    pbObjClear(&q->stack);
}

IN___DNS_QUERY_SRV_IMP *impOf(IN_DNS_QUERY_SRV *query)
{
    PB_ASSERT(query);
    return query->imp;
}

} // namespace

in_imp::DnsQueryImp *in_imp::dnsQueryImpOf(IN_DNS_QUERY_SRV *query) { return reinterpret_cast<in_imp::DnsQueryImp *>(impOf(query)); }

PB_SORT_DEFINE(in___sort_IN_DNS_QUERY_SRV, &in___module, "IN_DNS_QUERY_SRV", queryFree, nullptr, nullptr);
PB_TYPE_DEFINE(inDnsQuerySrv, IN_DNS_QUERY_SRV, in___sort_IN_DNS_QUERY_SRV)

IN_DNS_QUERY_SRV *inDnsQuerySrvCreate(IN_STACK *stack, PB_STRING *service, TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(stack);
    PB_ASSERT(service);
    // Only the header is cleared: both fields are set here.
    auto *q = static_cast<IN_DNS_QUERY_SRV *>(pb___ObjCreateHeaderOnly(sizeof(IN_DNS_QUERY_SRV), &in___sort_IN_DNS_QUERY_SRV));
    pbObjRetain(stack);
    q->stack = stack;
    q->imp = in___StackDnsQuerySrv(stack, service, optionalAnchor);
    return q;
}

IN_STACK *inDnsQuerySrvStack(IN_DNS_QUERY_SRV *query)
{
    PB_ASSERT(query);
    pbObjRetain(query->stack);
    return query->stack;
}

void inDnsQuerySrvTraceCompleteAnchor(IN_DNS_QUERY_SRV *query, TR_ANCHOR *anchor) { in___DnsQuerySrvImpTraceCompleteAnchor(impOf(query), anchor); }
PB_BOOL inDnsQuerySrvEnd(IN_DNS_QUERY_SRV *query) { return in___DnsQuerySrvImpEnd(impOf(query)); }
void inDnsQuerySrvEndAddSignalable(IN_DNS_QUERY_SRV *query, PB_SIGNALABLE *s) { in___DnsQuerySrvImpEndAddSignalable(impOf(query), s); }
void inDnsQuerySrvEndDelSignalable(IN_DNS_QUERY_SRV *query, PB_SIGNALABLE *s) { in___DnsQuerySrvImpEndDelSignalable(impOf(query), s); }
PB_BOOL inDnsQuerySrvError(IN_DNS_QUERY_SRV *query) { return in___DnsQuerySrvImpError(impOf(query)); }
void inDnsQuerySrvErrorAddSignalable(IN_DNS_QUERY_SRV *query, PB_SIGNALABLE *s) { in___DnsQuerySrvImpErrorAddSignalable(impOf(query), s); }
void inDnsQuerySrvErrorDelSignalable(IN_DNS_QUERY_SRV *query, PB_SIGNALABLE *s) { in___DnsQuerySrvImpErrorDelSignalable(impOf(query), s); }
PB_STRING *inDnsQuerySrvService(IN_DNS_QUERY_SRV *query) { return in___DnsQuerySrvImpService(impOf(query)); }
PB_VECTOR *inDnsQuerySrvDataInSrvsVector(IN_DNS_QUERY_SRV *query) { return in___DnsQuerySrvImpDataInSrvsVector(impOf(query)); }
PB_INT inDnsQuerySrvDataInSrvsLength(IN_DNS_QUERY_SRV *query) { return in___DnsQuerySrvImpDataInSrvsLength(impOf(query)); }
IN_DNS_DATA_IN_SRV *inDnsQuerySrvDataInSrvAt(IN_DNS_QUERY_SRV *query, PB_INT index) { return in___DnsQuerySrvImpDataInSrvAt(impOf(query), index); }
