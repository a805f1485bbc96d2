#include "in/csupdate/in_csupdate_20130104.h"

#include "in/base/in_stack.h"
#include "in/csupdate/in_csupdate_frame.hpp"

namespace {

CS_UPDATE_BACKEND *backend = static_cast<CS_UPDATE_BACKEND *>(PB___INVALID_PTR);

} // namespace

void in___Csupdate20130104Func(CS_UPDATE **update)
{
    PB_ASSERT(update && *update);
    if (!in_csupdate::applies(*update, 2))
        return;
    pb::Ref<CS_UPDATE_OBJECTS> stacks(csUpdateObjectsBySort(*update, inStackSort()));
    in_csupdate::rewriteEach(update, stacks.get(), [](PB_STORE **config) {
        PB_BOOL disable = PB_FALSE;
        if (!pbStoreValueBoolCstr(*config, &disable, "disableReverseDnsLookup", -1))
            return;
        pb::Ref<PB_STORE> dns(pbStoreStoreCstr(*config, "dnsOptions", -1));
        if (!dns)
            dns.reset(pbStoreCreate());
        pbStoreSetValueBoolCstr(&dns, "disableQueryDomainNames", -1, disable);
        pbStoreSetStoreCstr(config, "dnsOptions", -1, dns.get());
        pbStoreDelCstr(config, "disableReverseDnsLookup", -1);
    });
    in_csupdate::setTargetVersion(update, 3);
}

void in___Csupdate20130104Startup(void)
{
    backend = csUpdateBackendCreateCstr("2013-01-04", -1, in___Csupdate20130104Func, nullptr);
}

void in___Csupdate20130104Shutdown(void) { in_csupdate::release(&backend); }
