#include "in/csupdate/in_csupdate_20180703.h"

#include "in/csupdate/in_csupdate_frame.hpp"

namespace {

CS_UPDATE_BACKEND *backend = static_cast<CS_UPDATE_BACKEND *>(PB___INVALID_PTR);

} // namespace

void in___Csupdate20180703Func(CS_UPDATE **update)
{
    PB_ASSERT(update && *update);
    if (!in_csupdate::applies(*update, 8))
        return;
    // The sort belongs to another module, so it is found by name.
    pb::Ref<CS_UPDATE_OBJECTS> stacks(csUpdateObjectsBySortNameCstr(*update, "IN_TLS_STACK", -1));
    in_csupdate::rewriteEach(update, stacks.get(), [](PB_STORE **config) {
        pb::Ref<PB_STORE> current(pbStoreStoreCstr(*config, "privateKey", -1));
        pb::Ref<PB_STORE> old(pbStoreStoreCstr(*config, "rsaPrivateKey", -1));
        if (current || !old)
            return;
        pbStoreSetStoreCstr(config, "privateKey", -1, old.get());
        pbStoreDelCstr(config, "rsaPrivateKey", -1);
    });
    in_csupdate::setTargetVersion(update, 9);
}

void in___Csupdate20180703Startup(void)
{
    backend = csUpdateBackendCreateCstr("2018-07-03", -1, in___Csupdate20180703Func, nullptr);
}

void in___Csupdate20180703Shutdown(void) { in_csupdate::release(&backend); }
