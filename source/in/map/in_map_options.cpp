#include "in/map/in_map_options.h"

#include "cs/cs_object_record.h"
#include "in/in_module.h"
#include "pb/pb_ref.hpp"

struct IN_MAP_OPTIONS {
    PB___OBJ_HEADER header;
    PB_OBJ *backendStack; // null: absent
    PB_STRING *backendStackName;
};

namespace {

void optionsFree(PB_OBJ *o)
{
    auto *p = reinterpret_cast<IN_MAP_OPTIONS *>(o);
    pbObjClear(&p->backendStack);
    pbObjClear(&p->backendStackName);
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_MAP_OPTIONS, &in___module, "IN_MAP_OPTIONS", optionsFree, nullptr, nullptr);
PB_TYPE_DEFINE(inMapOptions, IN_MAP_OPTIONS, in___sort_IN_MAP_OPTIONS)

namespace {

IN_MAP_OPTIONS *writable(IN_MAP_OPTIONS **options)
{
    PB_ASSERT(options && *options);
    if (pbObjShared(*options)) {
        IN_MAP_OPTIONS *copy = inMapOptionsCreateFrom(*options);
        pbObjRelease(*options);
        *options = copy;
    }
    return *options;
}

} // namespace

IN_MAP_OPTIONS *inMapOptionsCreate(void)
{
    return static_cast<IN_MAP_OPTIONS *>(pb___ObjCreate(sizeof(IN_MAP_OPTIONS), &in___sort_IN_MAP_OPTIONS));
}

IN_MAP_OPTIONS *inMapOptionsCreateFrom(IN_MAP_OPTIONS *source)
{
    PB_ASSERT(source);
    IN_MAP_OPTIONS *o = inMapOptionsCreate();
    pbObjSet(&o->backendStack, source->backendStack);
    pbObjSet(&o->backendStackName, source->backendStackName);
    return o;
}

PB_OBJ *inMapOptionsBackendStack(IN_MAP_OPTIONS *options)
{
    PB_ASSERT(options);
    pbObjRetain(options->backendStack);
    return options->backendStack;
}

PB_BOOL inMapOptionsHasBackendStack(IN_MAP_OPTIONS *options)
{
    PB_ASSERT(options);
    return options->backendStack ? PB_TRUE : PB_FALSE;
}

void inMapOptionsSetBackendStack(IN_MAP_OPTIONS **options, PB_OBJ *object)
{
    PB_ASSERT(object);
    pbObjSet(&writable(options)->backendStack, object);
}

void inMapOptionsDelBackendStack(IN_MAP_OPTIONS **options) { pbObjClear(&writable(options)->backendStack); }

PB_STRING *inMapOptionsBackendStackName(IN_MAP_OPTIONS *options)
{
    PB_ASSERT(options);
    pbObjRetain(options->backendStackName);
    return options->backendStackName;
}

PB_BOOL inMapOptionsHasBackendStackName(IN_MAP_OPTIONS *options)
{
    PB_ASSERT(options);
    return options->backendStackName ? PB_TRUE : PB_FALSE;
}

void inMapOptionsSetBackendStackName(IN_MAP_OPTIONS **options, PB_STRING *name)
{
    PB_ASSERT(csObjectRecordNameOk(name));
    pbObjSet(&writable(options)->backendStackName, name);
}

void inMapOptionsDelBackendStackName(IN_MAP_OPTIONS **options) { pbObjClear(&writable(options)->backendStackName); }

PB_STORE *inMapOptionsStore(IN_MAP_OPTIONS *options)
{
    PB_ASSERT(options);
    PB_STORE *store = pbStoreCreate();
    if (options->backendStackName)
        pbStoreSetValueCstr(&store, "backendStackName", -1, options->backendStackName);
    return store;
}

IN_MAP_OPTIONS *inMapOptionsRestore(PB_STORE *store)
{
    PB_ASSERT(store);
    IN_MAP_OPTIONS *o = inMapOptionsCreate();
    if (pb::Ref<PB_STRING> name(pbStoreValueCstr(store, "backendStackName", -1)); name && csObjectRecordNameOk(name.get()))
        pbObjSet(&o->backendStackName, name.get());
    return o;
}
