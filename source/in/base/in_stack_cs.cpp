// The configuration system's backend for IN_STACK: stacks made, configured and reported from stores.
#include "cs/cs_sort_backend.h"
#include "in/base/in_stack.h"
#include "pb/pb_ref.hpp"

namespace {

CS_SORT_BACKEND *backend = static_cast<CS_SORT_BACKEND *>(PB___INVALID_PTR);

IN_STACK *stackOf(PB_OBJ *object) { return inStackFrom(object); }

PB_OBJ *tryCreate(void *, PB_STORE *config, TR_ANCHOR *anchor)
{
    pb::Ref<IN_OPTIONS> options(config ? inOptionsRestore(config) : inOptionsCreate());
    return inStackObj(inStackCreate(options.get(), anchor));
}

PB_STORE *config(void *, PB_OBJ *object, PB_INT flags)
{
    pb::Ref<IN_OPTIONS> options(inStackOptions(stackOf(object)));
    return inOptionsStore(options.get(), flags);
}

void setConfig(void *, PB_OBJ *object, PB_STORE *store)
{
    pb::Ref<IN_OPTIONS> options(inOptionsRestore(store));
    inStackSetOptions(stackOf(object), options.get());
}

PB_STORE *normalizeConfig(void *, PB_STORE *store, PB_INT flags)
{
    pb::Ref<IN_OPTIONS> options(inOptionsRestore(store));
    return inOptionsStore(options.get(), flags);
}

PB_STORE *status(void *, PB_OBJ *object) { return inStackCsStatus(stackOf(object)); }

void traceCompleteAnchor(void *, PB_OBJ *object, TR_ANCHOR *anchor) { inStackTraceCompleteAnchor(stackOf(object), anchor); }

} // namespace

void in___StackCsStartup(void)
{
    backend = csSortBackendCreate(inStackSort(), tryCreate, config, setConfig, normalizeConfig, status,
                                  traceCompleteAnchor, nullptr);
}

void in___StackCsShutdown(void)
{
    pbObjRelease(backend);
    backend = static_cast<CS_SORT_BACKEND *>(PB___INVALID_PTR);
}
