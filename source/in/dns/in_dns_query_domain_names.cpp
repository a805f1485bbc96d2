#include "in/dns/in_dns_query_domain_names.h"

#include "in/dns/in_dns_query_imp.hpp"
#include "in/in_module.h"
#include "pb/pb_ref.hpp"

struct IN_DNS_QUERY_DOMAIN_NAMES {
    PB___OBJ_HEADER header;
    IN_STACK *stack;
    IN___DNS_QUERY_DOMAIN_NAMES_IMP *imp;
};

namespace {

void queryFree(PB_OBJ *obj)
{
    auto *q = reinterpret_cast<IN_DNS_QUERY_DOMAIN_NAMES *>(obj);
    pbObjClear(&q->imp);
    pbObjClear(&q->stack);
}

IN___DNS_QUERY_DOMAIN_NAMES_IMP *impOf(IN_DNS_QUERY_DOMAIN_NAMES *query)
{
    PB_ASSERT(query);
    return query->imp;
}

} // namespace

in_imp::DnsQueryImp *in_imp::dnsQueryImpOf(IN_DNS_QUERY_DOMAIN_NAMES *query) { return reinterpret_cast<in_imp::DnsQueryImp *>(impOf(query)); }

PB_SORT_DEFINE(in___sort_IN_DNS_QUERY_DOMAIN_NAMES, &in___module, "IN_DNS_QUERY_DOMAIN_NAMES", queryFree, nullptr, nullptr);
PB_TYPE_DEFINE(inDnsQueryDomainNames, IN_DNS_QUERY_DOMAIN_NAMES, in___sort_IN_DNS_QUERY_DOMAIN_NAMES)

IN_DNS_QUERY_DOMAIN_NAMES *inDnsQueryDomainNamesCreate(IN_STACK *stack, IN_ADDRESS *address, TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(stack);
    PB_ASSERT(address);
    // Only the header is cleared: both fields are set here.
    auto *q = static_cast<IN_DNS_QUERY_DOMAIN_NAMES *>(pb___ObjCreateHeaderOnly(sizeof(IN_DNS_QUERY_DOMAIN_NAMES), &in___sort_IN_DNS_QUERY_DOMAIN_NAMES));
    pbObjRetain(stack);
    q->stack = stack;
    q->imp = in___StackDnsQueryDomainNames(stack, address, optionalAnchor);
    return q;
}

IN_STACK *inDnsQueryDomainNamesStack(IN_DNS_QUERY_DOMAIN_NAMES *query)
{
    PB_ASSERT(query);
    pbObjRetain(query->stack);
    return query->stack;
}

void inDnsQueryDomainNamesTraceCompleteAnchor(IN_DNS_QUERY_DOMAIN_NAMES *query, TR_ANCHOR *anchor) { in___DnsQueryDomainNamesImpTraceCompleteAnchor(impOf(query), anchor); }
PB_BOOL inDnsQueryDomainNamesEnd(IN_DNS_QUERY_DOMAIN_NAMES *query) { return in___DnsQueryDomainNamesImpEnd(impOf(query)); }
void inDnsQueryDomainNamesEndAddSignalable(IN_DNS_QUERY_DOMAIN_NAMES *query, PB_SIGNALABLE *s) { in___DnsQueryDomainNamesImpEndAddSignalable(impOf(query), s); }
void inDnsQueryDomainNamesEndDelSignalable(IN_DNS_QUERY_DOMAIN_NAMES *query, PB_SIGNALABLE *s) { in___DnsQueryDomainNamesImpEndDelSignalable(impOf(query), s); }
PB_BOOL inDnsQueryDomainNamesError(IN_DNS_QUERY_DOMAIN_NAMES *query) { return in___DnsQueryDomainNamesImpError(impOf(query)); }
void inDnsQueryDomainNamesErrorAddSignalable(IN_DNS_QUERY_DOMAIN_NAMES *query, PB_SIGNALABLE *s) { in___DnsQueryDomainNamesImpErrorAddSignalable(impOf(query), s); }
void inDnsQueryDomainNamesErrorDelSignalable(IN_DNS_QUERY_DOMAIN_NAMES *query, PB_SIGNALABLE *s) { in___DnsQueryDomainNamesImpErrorDelSignalable(impOf(query), s); }
IN_ADDRESS *inDnsQueryDomainNamesAddress(IN_DNS_QUERY_DOMAIN_NAMES *query) { return in___DnsQueryDomainNamesImpAddress(impOf(query)); }
PB_VECTOR *inDnsQueryDomainNamesDomainNamesVector(IN_DNS_QUERY_DOMAIN_NAMES *query) { return in___DnsQueryDomainNamesImpDomainNamesVector(impOf(query)); }
PB_INT inDnsQueryDomainNamesDomainNamesLength(IN_DNS_QUERY_DOMAIN_NAMES *query) { return in___DnsQueryDomainNamesImpDomainNamesLength(impOf(query)); }
PB_STRING *inDnsQueryDomainNamesDomainNameAt(IN_DNS_QUERY_DOMAIN_NAMES *query, PB_INT index) { return in___DnsQueryDomainNamesImpDomainNameAt(impOf(query), index); }
