#include "in/dns/in_dns_query_domain_names_imp.h"

#include "in/dns/in_dns_idna.h"
#include "in/dns/in_dns_query_imp.hpp"
#include "in/in_module.h"

PB_SORT_DEFINE(in___sort_IN___DNS_QUERY_DOMAIN_NAMES_IMP, &in___module, "IN___DNS_QUERY_DOMAIN_NAMES_IMP", in_imp::dnsQueryImpFree, nullptr, nullptr);
PB_TYPE_DEFINE(in___DnsQueryDomainNamesImp, IN___DNS_QUERY_DOMAIN_NAMES_IMP, in___sort_IN___DNS_QUERY_DOMAIN_NAMES_IMP)

namespace {

const in_imp::DnsQueryImpKind kind = {&in___sort_IN___DNS_QUERY_DOMAIN_NAMES_IMP, "IN___DNS_QUERY_DOMAIN_NAMES_IMP", "inDnsAddress", "inDnsDomainNames", pbStringSort};

} // namespace

IN___DNS_QUERY_DOMAIN_NAMES_IMP *in___DnsQueryDomainNamesImpCreate(IN_DNS_OPTIONS *options, IN_ADDRESS *address, TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(address);
    return reinterpret_cast<IN___DNS_QUERY_DOMAIN_NAMES_IMP *>(
        in_imp::dnsQueryImpCreate(kind, options, reinterpret_cast<PB_OBJ *>(address), optionalAnchor));
}

IN___DNS_QUERY_IMP_DEFINE(in___DnsQueryDomainNamesImp, IN___DNS_QUERY_DOMAIN_NAMES_IMP, kind, Address, DomainNames, DomainName, IN_ADDRESS, PB_STRING)
