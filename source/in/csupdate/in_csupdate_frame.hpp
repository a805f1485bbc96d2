// The frame every migration of the in module shares: a stored in version whose major number is above
// the migration's limit means the configuration is already past it; otherwise the migration makes its
// changes and records its target version (also when it found nothing to change), so that it runs at
// most once per stored configuration.
#ifndef IN_CSUPDATE_FRAME_HPP
#define IN_CSUPDATE_FRAME_HPP

#include "cs/cs_update.h"
#include "cs/cs_update_backend.h"
#include "cs/cs_update_object.h"
#include "cs/cs_update_objects.h"
#include "in/in_module.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_store.h"
#include "pb/pb_string.h"

namespace in_csupdate {

inline bool applies(CS_UPDATE *update, PB_INT maxMajor)
{
    pb::Ref<PB_MODULE_VERSION> stored(csUpdateModuleVersion(update, inModule()));
    return !stored || pbModuleVersionMajor(stored.get()) <= maxMajor;
}

inline void setTargetVersion(CS_UPDATE **update, PB_INT major)
{
    pb::Ref<PB_MODULE_VERSION> target(pbModuleVersionCreate(major, 0));
    csUpdateSetModuleVersion(update, inModule(), target.get());
}

// Calls change(config) for every stored object of the sort and writes each one back under its name.
template <class Change>
void rewriteEach(CS_UPDATE **update, CS_UPDATE_OBJECTS *objects, Change change)
{
    const PB_INT n = csUpdateObjectsLength(objects);
    for (PB_INT i = 0; i < n; ++i) {
        pb::Ref<PB_STRING> name(csUpdateObjectsNameAt(objects, i));
        pb::Ref<CS_UPDATE_OBJECT> object(csUpdateObjectsObjectAt(objects, i));
        pb::Ref<PB_STORE> config(csUpdateObjectConfig(object.get()));
        change(&config);
        csUpdateObjectSetConfig(&object, config.get());
        csUpdateSetObject(update, name.get(), object.get());
    }
}

// Registration handles, released at shutdown (the invalid marker while unregistered).
inline void release(CS_UPDATE_BACKEND **backend)
{
    pbObjRelease(*backend);
    *backend = static_cast<CS_UPDATE_BACKEND *>(PB___INVALID_PTR);
}

} // namespace in_csupdate

#endif
