#include "in/dns/in_dns_query_addresses_imp.h"

#include "in/dns/in_dns_idna.h"
#include "in/dns/in_dns_query_imp.hpp"
#include "in/in_module.h"

PB_SORT_DEFINE(in___sort_IN___DNS_QUERY_ADDRESSES_IMP, &in___module, "IN___DNS_QUERY_ADDRESSES_IMP", in_imp::dnsQueryImpFree, nullptr, nullptr);
PB_TYPE_DEFINE(in___DnsQueryAddressesImp, IN___DNS_QUERY_ADDRESSES_IMP, in___sort_IN___DNS_QUERY_ADDRESSES_IMP)

namespace {

const in_imp::DnsQueryImpKind kind = {&in___sort_IN___DNS_QUERY_ADDRESSES_IMP, "IN___DNS_QUERY_ADDRESSES_IMP", "inDnsDomainName", "inDnsAddresses", inAddressSort};

} // namespace

IN___DNS_QUERY_ADDRESSES_IMP *in___DnsQueryAddressesImpCreate(IN_DNS_OPTIONS *options, PB_STRING *domainName, TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(inDnsIdnaDomainNameOk(domainName));
    return reinterpret_cast<IN___DNS_QUERY_ADDRESSES_IMP *>(
        in_imp::dnsQueryImpCreate(kind, options, reinterpret_cast<PB_OBJ *>(domainName), optionalAnchor));
}

IN___DNS_QUERY_IMP_DEFINE(in___DnsQueryAddressesImp, IN___DNS_QUERY_ADDRESSES_IMP, kind, DomainName, Addresses, Address, PB_STRING, IN_ADDRESS)
