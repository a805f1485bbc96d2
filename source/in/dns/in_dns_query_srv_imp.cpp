#include "in/dns/in_dns_query_srv_imp.h"

#include "in/dns/in_dns_idna.h"
#include "in/dns/in_dns_query_imp.hpp"
#include "in/in_module.h"

PB_SORT_DEFINE(in___sort_IN___DNS_QUERY_SRV_IMP, &in___module, "IN___DNS_QUERY_SRV_IMP", in_imp::dnsQueryImpFree, nullptr, nullptr);
PB_TYPE_DEFINE(in___DnsQuerySrvImp, IN___DNS_QUERY_SRV_IMP, in___sort_IN___DNS_QUERY_SRV_IMP)

namespace {

const in_imp::DnsQueryImpKind kind = {&in___sort_IN___DNS_QUERY_SRV_IMP, "IN___DNS_QUERY_SRV_IMP", "inDnsService", "inDnsSrvs", inDnsDataInSrvSort};

} // namespace

IN___DNS_QUERY_SRV_IMP *in___DnsQuerySrvImpCreate(IN_DNS_OPTIONS *options, PB_STRING *service, TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(inDnsIdnaDomainNameOk(service));
    return reinterpret_cast<IN___DNS_QUERY_SRV_IMP *>(
        in_imp::dnsQueryImpCreate(kind, options, reinterpret_cast<PB_OBJ *>(service), optionalAnchor));
}

IN___DNS_QUERY_IMP_DEFINE(in___DnsQuerySrvImp, IN___DNS_QUERY_SRV_IMP, kind, Service, DataInSrvs, DataInSrv, PB_STRING, IN_DNS_DATA_IN_SRV)
