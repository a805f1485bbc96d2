#include "in/dns/in_dns_query_addresses.h"

#include "in/dns/in_dns_query_imp.hpp"
#include "in/in_module.h"
#include "pb/pb_ref.hpp"

struct IN_DNS_QUERY_ADDRESSES {
    PB___OBJ_HEADER header;
    IN_STACK *stack;
    IN___DNS_QUERY_ADDRESSES_IMP *imp;
};

namespace {

void queryFree(PB_OBJ *obj)
{
    auto *q = reinterpret_cast<IN_DNS_QUERY_ADDRESSES *>(obj);
    pbObjClear(&q->imp);
    pbObjClear(&q->stack);
}

IN___DNS_QUERY_ADDRESSES_IMP *impOf(IN_DNS_QUERY_ADDRESSES *query)
{
    PB_ASSERT(query);
    return query->imp;
}

} // namespace

in_imp::DnsQueryImp *in_imp::dnsQueryImpOf(IN_DNS_QUERY_ADDRESSES *query) { return reinterpret_cast<in_imp::DnsQueryImp *>(impOf(query)); }

PB_SORT_DEFINE(in___sort_IN_DNS_QUERY_ADDRESSES, &in___module, "IN_DNS_QUERY_ADDRESSES", queryFree, nullptr, nullptr);
PB_TYPE_DEFINE(inDnsQueryAddresses, IN_DNS_QUERY_ADDRESSES, in___sort_IN_DNS_QUERY_ADDRESSES)

IN_DNS_QUERY_ADDRESSES *inDnsQueryAddressesCreate(IN_STACK *stack, PB_STRING *domainName, TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(stack);
    PB_ASSERT(domainName);
    // Only the header is cleared: both fields are set here.
    auto *q = static_cast<IN_DNS_QUERY_ADDRESSES *>(pb___ObjCreateHeaderOnly(sizeof(IN_DNS_QUERY_ADDRESSES), &in___sort_IN_DNS_QUERY_ADDRESSES));
    pbObjRetain(stack);
    q->stack = stack;
    q->imp = in___StackDnsQueryAddresses(stack, domainName, optionalAnchor);
    return q;
}

IN_STACK *inDnsQueryAddressesStack(IN_DNS_QUERY_ADDRESSES *query)
{
    PB_ASSERT(query);
    pbObjRetain(query->stack);
    return query->stack;
}

void inDnsQueryAddressesTraceCompleteAnchor(IN_DNS_QUERY_ADDRESSES *query, TR_ANCHOR *anchor) { in___DnsQueryAddressesImpTraceCompleteAnchor(impOf(query), anchor); }
PB_BOOL inDnsQueryAddressesEnd(IN_DNS_QUERY_ADDRESSES *query) { return in___DnsQueryAddressesImpEnd(impOf(query)); }
void inDnsQueryAddressesEndAddSignalable(IN_DNS_QUERY_ADDRESSES *query, PB_SIGNALABLE *s) { in___DnsQueryAddressesImpEndAddSignalable(impOf(query), s); }
void inDnsQueryAddressesEndDelSignalable(IN_DNS_QUERY_ADDRESSES *query, PB_SIGNALABLE *s) { in___DnsQueryAddressesImpEndDelSignalable(impOf(query), s); }
PB_BOOL inDnsQueryAddressesError(IN_DNS_QUERY_ADDRESSES *query) { return in___DnsQueryAddressesImpError(impOf(query)); }
void inDnsQueryAddressesErrorAddSignalable(IN_DNS_QUERY_ADDRESSES *query, PB_SIGNALABLE *s) { in___DnsQueryAddressesImpErrorAddSignalable(impOf(query), s); }
void inDnsQueryAddressesErrorDelSignalable(IN_DNS_QUERY_ADDRESSES *query, PB_SIGNALABLE *s) { in___DnsQueryAddressesImpErrorDelSignalable(impOf(query), s); }
PB_STRING *inDnsQueryAddressesDomainName(IN_DNS_QUERY_ADDRESSES *query) { return in___DnsQueryAddressesImpDomainName(impOf(query)); }
PB_VECTOR *inDnsQueryAddressesAddressesVector(IN_DNS_QUERY_ADDRESSES *query) { return in___DnsQueryAddressesImpAddressesVector(impOf(query)); }
PB_INT inDnsQueryAddressesAddressesLength(IN_DNS_QUERY_ADDRESSES *query) { return in___DnsQueryAddressesImpAddressesLength(impOf(query)); }
IN_ADDRESS *inDnsQueryAddressesAddressAt(IN_DNS_QUERY_ADDRESSES *query, PB_INT index) { return in___DnsQueryAddressesImpAddressAt(impOf(query), index); }

IN_ADDRESS *inDnsQueryAddressesBestAddress(IN_DNS_QUERY_ADDRESSES *query)
{
    pb::Ref<PB_VECTOR> addresses(in___DnsQueryAddressesImpAddressesVector(impOf(query)));
    if (!addresses || pbVectorLength(addresses.get()) == 0)
        return nullptr;
    // A single address wins whatever the stack's address: no need to ask the stack (its monitor is
    // busy while it files the query that just ended).
    if (pbVectorLength(addresses.get()) == 1)
        return inAddressFrom(pbVectorObjAt(addresses.get(), 0));
    pb::Ref<IN_ADDRESS> own(inStackAddress(query->stack));
    if (!own)
        return inAddressFrom(pbVectorObjAt(addresses.get(), 0));
    PB_INT best = -1, bestIndex = 0;
    for (PB_INT i = 0; i < pbVectorLength(addresses.get()); ++i) {
        IN_ADDRESS *a = inAddressFrom(pbVectorPeekAt(addresses.get(), i));
        const PB_INT score = (inAddressVersion(a) == inAddressVersion(own.get()) ? 1000 : 0) + inAddressMatchingBits(a, own.get());
        if (score > best) {
            best = score;
            bestIndex = i;
        }
    }
    return inAddressFrom(pbVectorObjAt(addresses.get(), bestIndex));
}
