#include "in/csupdate/in_csupdate_20171013.h"

#include "in/csupdate/in_csupdate_frame.hpp"

namespace {

CS_UPDATE_BACKEND *backend = static_cast<CS_UPDATE_BACKEND *>(PB___INVALID_PTR);

// The old tool wrote a stack bound to an interface and nothing else; it only ever talked to itself.
bool onlyAnInterface(PB_STORE *config)
{
    if (pbStoreLength(config) != 1)
        return false;
    pb::Ref<PB_STRING> key(pbStoreKeyAt(config, 0));
    pb::Ref<PB_STRING> value(pbStoreValueAt(config, 0));
    return value && pbStringEqualsCstr(key.get(), "interface", -1);
}

} // namespace

void in___Csupdate20171013Func(CS_UPDATE **update)
{
    PB_ASSERT(update && *update);
    if (!in_csupdate::applies(*update, 7))
        return;
    pb::Ref<CS_UPDATE_OBJECT> object(csUpdateObjectCstr(*update, "ipcAccessToolInitializeInStack", -1));
    if (object) {
        pb::Ref<PB_STORE> config(csUpdateObjectConfig(object.get()));
        if (onlyAnInterface(config.get())) {
            pb::Ref<PB_STORE> fresh(pbStoreCreate());
            pbStoreSetValueCstrCstr(&fresh, "flags", -1, "IN_FLAG_LOOPBACK_ONLY", -1);
            csUpdateObjectSetConfig(&object, fresh.get());
            csUpdateSetObjectCstr(update, "ipcAccessToolInitializeInStack", -1, object.get());
        }
    }
    in_csupdate::setTargetVersion(update, 8);
}

void in___Csupdate20171013Startup(void)
{
    backend = csUpdateBackendCreateCstr("2017-10-13", -1, in___Csupdate20171013Func, nullptr);
}

void in___Csupdate20171013Shutdown(void) { in_csupdate::release(&backend); }
