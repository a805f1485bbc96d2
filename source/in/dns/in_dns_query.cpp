#include "in/dns/in_dns_query.h"

#include "pb/pb_barrier.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_signalable.h"

namespace {

// Waits for the end of a query (steps 2 and 3 of every blocking call); returns at once when it has
// ended already.
template <class Q, class ADD, class DEL>
void waitEnd(IN_STACK *stack, Q *query, PB_BOOL (*ended)(Q *), ADD add, DEL del, PB_SIGNAL *abort)
{
    if (ended(query))
        return;
    pb::Ref<IN_OPTIONS> options(inStackOptions(stack));
    pb::Ref<IN_DNS_OPTIONS> dns(inOptionsDnsOptions(options.get()));
    pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
    pb::Ref<PB_SIGNALABLE> signalable(pbSignalableCreateWithBarrier(barrier.get()));
    add(query, signalable.get());
    if (abort)
        pbSignalAddBarrier(abort, barrier.get());
    pbBarrierPassTimed(barrier.get(), inDnsOptionsMaxBlockDuration(dns.get()));
    del(query, signalable.get());
    if (abort)
        pbSignalDelBarrier(abort, barrier.get());
}

pb::Ref<IN_DNS_QUERY_ADDRESSES> waitAddresses(IN_STACK *stack, PB_STRING *name, PB_SIGNAL *abort, TR_ANCHOR *anchor)
{
    pb::Ref<IN_DNS_QUERY_ADDRESSES> q(inDnsQueryAddressesCreate(stack, name, anchor));
    waitEnd(stack, q.get(), inDnsQueryAddressesEnd, inDnsQueryAddressesEndAddSignalable, inDnsQueryAddressesEndDelSignalable, abort);
    return q;
}

pb::Ref<IN_DNS_QUERY_DOMAIN_NAMES> waitDomainNames(IN_STACK *stack, IN_ADDRESS *address, PB_SIGNAL *abort, TR_ANCHOR *anchor)
{
    pb::Ref<IN_DNS_QUERY_DOMAIN_NAMES> q(inDnsQueryDomainNamesCreate(stack, address, anchor));
    waitEnd(stack, q.get(), inDnsQueryDomainNamesEnd, inDnsQueryDomainNamesEndAddSignalable,
            inDnsQueryDomainNamesEndDelSignalable, abort);
    return q;
}

PB_VECTOR *orEmpty(PB_VECTOR *v) { return v ? v : pbVectorCreate(); }

} // namespace

IN_ADDRESS *inDnsQueryAddressForDomainName(IN_STACK *stack, PB_STRING *domainName, PB_SIGNAL *optionalSignal,
                                           TR_ANCHOR *optionalAnchor)
{
    auto q = waitAddresses(stack, domainName, optionalSignal, optionalAnchor);
    return inDnsQueryAddressesBestAddress(q.get());
}

PB_VECTOR *inDnsQueryAddressesVectorForDomainName(IN_STACK *stack, PB_STRING *domainName, PB_SIGNAL *optionalSignal,
                                                  TR_ANCHOR *optionalAnchor)
{
    auto q = waitAddresses(stack, domainName, optionalSignal, optionalAnchor);
    return orEmpty(inDnsQueryAddressesAddressesVector(q.get()));
}

PB_STRING *inDnsQueryDomainNameForAddress(IN_STACK *stack, IN_ADDRESS *address, PB_SIGNAL *optionalSignal,
                                          TR_ANCHOR *optionalAnchor)
{
    auto q = waitDomainNames(stack, address, optionalSignal, optionalAnchor);
    if (inDnsQueryDomainNamesDomainNamesLength(q.get()) == 0)
        return nullptr;
    return inDnsQueryDomainNamesDomainNameAt(q.get(), 0);
}

PB_VECTOR *inDnsQueryDomainNamesVectorForAddress(IN_STACK *stack, IN_ADDRESS *address, PB_SIGNAL *optionalSignal,
                                                 TR_ANCHOR *optionalAnchor)
{
    auto q = waitDomainNames(stack, address, optionalSignal, optionalAnchor);
    return orEmpty(inDnsQueryDomainNamesDomainNamesVector(q.get()));
}

PB_VECTOR *inDnsQuerySrv(IN_STACK *stack, PB_STRING *service, PB_SIGNAL *optionalSignal, TR_ANCHOR *optionalAnchor)
{
    pb::Ref<IN_DNS_QUERY_SRV> q(inDnsQuerySrvCreate(stack, service, optionalAnchor));
    waitEnd(stack, q.get(), inDnsQuerySrvEnd, inDnsQuerySrvEndAddSignalable, inDnsQuerySrvEndDelSignalable, optionalSignal);
    return orEmpty(inDnsQuerySrvDataInSrvsVector(q.get()));
}
