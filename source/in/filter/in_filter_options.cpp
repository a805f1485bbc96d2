#include "in/filter/in_filter_options.h"

#include "cs/cs_object_record.h"
#include "in/in_module.h"
#include "pb/pb_ref.hpp"

struct IN_FILTER_OPTIONS {
    PB___OBJ_HEADER header;
    PB_VECTOR *entries; // of IN_FILTER_ENTRY, never null
    IN_STACK *stack;    // null: absent
    PB_STRING *stackName;
    PB_BOOL stackAddressPermitted;
    PB_BOOL stackAddressPermittedIsDefault;
    PB_INT rebuildInterval;
    PB_BOOL rebuildIntervalIsDefault;
};

namespace {

void optionsFree(PB_OBJ *o)
{
    auto *p = reinterpret_cast<IN_FILTER_OPTIONS *>(o);
    pbObjClear(&p->entries);
    pbObjClear(&p->stack);
    pbObjClear(&p->stackName);
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_FILTER_OPTIONS, &in___module, "IN_FILTER_OPTIONS", optionsFree, nullptr, nullptr);
PB_TYPE_DEFINE(inFilterOptions, IN_FILTER_OPTIONS, in___sort_IN_FILTER_OPTIONS)

namespace {

IN_FILTER_OPTIONS *writable(IN_FILTER_OPTIONS **options)
{
    PB_ASSERT(options && *options);
    if (pbObjShared(*options)) {
        IN_FILTER_OPTIONS *copy = inFilterOptionsCreateFrom(*options);
        pbObjRelease(*options);
        *options = copy;
    }
    return *options;
}

PB_OBJ *entryObj(IN_FILTER_ENTRY *entry)
{
    PB_ASSERT(entry);
    return inFilterEntryObj(entry);
}

} // namespace

IN_FILTER_OPTIONS *inFilterOptionsCreate(void)
{
    auto *o = static_cast<IN_FILTER_OPTIONS *>(pb___ObjCreate(sizeof(IN_FILTER_OPTIONS), &in___sort_IN_FILTER_OPTIONS));
    o->entries = pbVectorCreate();
    o->stackAddressPermitted = PB_TRUE;
    o->stackAddressPermittedIsDefault = PB_TRUE;
    o->rebuildInterval = IN_FILTER_OPTIONS_REBUILD_INTERVAL_DEFAULT;
    o->rebuildIntervalIsDefault = PB_TRUE;
    return o;
}

IN_FILTER_OPTIONS *inFilterOptionsCreateFrom(IN_FILTER_OPTIONS *source)
{
    PB_ASSERT(source);
    auto *o = static_cast<IN_FILTER_OPTIONS *>(pb___ObjCreate(sizeof(IN_FILTER_OPTIONS), &in___sort_IN_FILTER_OPTIONS));
    pbObjSet(&o->entries, source->entries);
    pbObjSet(&o->stack, source->stack);
    pbObjSet(&o->stackName, source->stackName);
    o->stackAddressPermitted = source->stackAddressPermitted;
    o->stackAddressPermittedIsDefault = source->stackAddressPermittedIsDefault;
    o->rebuildInterval = source->rebuildInterval;
    o->rebuildIntervalIsDefault = source->rebuildIntervalIsDefault;
    return o;
}

PB_INT inFilterOptionsEntriesLength(IN_FILTER_OPTIONS *options)
{
    PB_ASSERT(options);
    return pbVectorLength(options->entries);
}

PB_VECTOR *inFilterOptionsEntriesVector(IN_FILTER_OPTIONS *options)
{
    PB_ASSERT(options);
    pbObjRetain(options->entries);
    return options->entries;
}

void inFilterOptionsSetEntriesVector(IN_FILTER_OPTIONS **options, PB_VECTOR *entries)
{
    PB_ASSERT(entries);
    for (PB_INT i = 0; i < pbVectorLength(entries); ++i) {
        PB_OBJ *e = pbVectorPeekAt(entries, i);
        PB_ASSERT(e && pbObjSort(e) == inFilterEntrySort());
    }
    pbObjSet(&writable(options)->entries, entries);
}

void inFilterOptionsClearEntries(IN_FILTER_OPTIONS **options) { pbVectorClear(&writable(options)->entries); }

IN_FILTER_ENTRY *inFilterOptionsEntryAt(IN_FILTER_OPTIONS *options, PB_INT index)
{
    PB_ASSERT(options);
    PB_ASSERT(index >= 0 && index < pbVectorLength(options->entries));
    return inFilterEntryFrom(pbVectorObjAt(options->entries, index));
}

void inFilterOptionsSetEntryAt(IN_FILTER_OPTIONS **options, PB_INT index, IN_FILTER_ENTRY *entry)
{
    PB_OBJ *e = entryObj(entry);
    IN_FILTER_OPTIONS *o = writable(options);
    PB_ASSERT(index >= 0 && index < pbVectorLength(o->entries));
    pbVectorSetObjAt(&o->entries, index, e);
}

void inFilterOptionsDelEntryAt(IN_FILTER_OPTIONS **options, PB_INT index)
{
    IN_FILTER_OPTIONS *o = writable(options);
    PB_ASSERT(index >= 0 && index < pbVectorLength(o->entries));
    pbVectorDelAt(&o->entries, index);
}

void inFilterOptionsAppendEntry(IN_FILTER_OPTIONS **options, IN_FILTER_ENTRY *entry)
{
    PB_OBJ *e = entryObj(entry);
    pbVectorAppendObj(&writable(options)->entries, e);
}

void inFilterOptionsPrependEntry(IN_FILTER_OPTIONS **options, IN_FILTER_ENTRY *entry)
{
    PB_OBJ *e = entryObj(entry);
    pbVectorPrependObj(&writable(options)->entries, e);
}

void inFilterOptionsInsertEntry(IN_FILTER_OPTIONS **options, PB_INT index, IN_FILTER_ENTRY *entry)
{
    PB_OBJ *e = entryObj(entry);
    IN_FILTER_OPTIONS *o = writable(options);
    PB_ASSERT(index >= 0 && index <= pbVectorLength(o->entries));
    pbVectorInsertObj(&o->entries, index, e);
}

IN_STACK *inFilterOptionsStack(IN_FILTER_OPTIONS *options)
{
    PB_ASSERT(options);
    pbObjRetain(options->stack);
    return options->stack;
}

PB_BOOL inFilterOptionsHasStack(IN_FILTER_OPTIONS *options)
{
    PB_ASSERT(options);
    return options->stack ? PB_TRUE : PB_FALSE;
}

void inFilterOptionsSetStack(IN_FILTER_OPTIONS **options, IN_STACK *stack)
{
    PB_ASSERT(stack);
    pbObjSet(&writable(options)->stack, stack);
}

void inFilterOptionsDelStack(IN_FILTER_OPTIONS **options) { pbObjClear(&writable(options)->stack); }

PB_STRING *inFilterOptionsStackName(IN_FILTER_OPTIONS *options)
{
    PB_ASSERT(options);
    pbObjRetain(options->stackName);
    return options->stackName;
}

PB_BOOL inFilterOptionsHasStackName(IN_FILTER_OPTIONS *options)
{
    PB_ASSERT(options);
    return options->stackName ? PB_TRUE : PB_FALSE;
}

void inFilterOptionsSetStackName(IN_FILTER_OPTIONS **options, PB_STRING *name)
{
    PB_ASSERT(csObjectRecordNameOk(name));
    pbObjSet(&writable(options)->stackName, name);
}

void inFilterOptionsDelStackName(IN_FILTER_OPTIONS **options) { pbObjClear(&writable(options)->stackName); }

PB_BOOL inFilterOptionsStackAddressPermitted(IN_FILTER_OPTIONS *options)
{
    PB_ASSERT(options);
    return options->stackAddressPermitted;
}

void inFilterOptionsSetStackAddressPermitted(IN_FILTER_OPTIONS **options, PB_BOOL permitted)
{
    IN_FILTER_OPTIONS *o = writable(options);
    o->stackAddressPermitted = permitted ? PB_TRUE : PB_FALSE;
    o->stackAddressPermittedIsDefault = PB_FALSE;
}

PB_BOOL inFilterOptionsStackAddressPermittedDefault(IN_FILTER_OPTIONS *options)
{
    PB_ASSERT(options);
    return options->stackAddressPermittedIsDefault;
}

void inFilterOptionsSetStackAddressPermittedDefault(IN_FILTER_OPTIONS **options)
{
    IN_FILTER_OPTIONS *o = writable(options);
    o->stackAddressPermitted = PB_TRUE;
    o->stackAddressPermittedIsDefault = PB_TRUE;
}

PB_INT inFilterOptionsRebuildInterval(IN_FILTER_OPTIONS *options)
{
    PB_ASSERT(options);
    return options->rebuildInterval;
}

void inFilterOptionsSetRebuildInterval(IN_FILTER_OPTIONS **options, PB_INT interval)
{
    PB_ASSERT(interval > 0);
    IN_FILTER_OPTIONS *o = writable(options);
    o->rebuildInterval = interval;
    o->rebuildIntervalIsDefault = PB_FALSE;
}

PB_BOOL inFilterOptionsRebuildIntervalDefault(IN_FILTER_OPTIONS *options)
{
    PB_ASSERT(options);
    return options->rebuildIntervalIsDefault;
}

void inFilterOptionsSetRebuildIntervalDefault(IN_FILTER_OPTIONS **options)
{
    IN_FILTER_OPTIONS *o = writable(options);
    o->rebuildInterval = IN_FILTER_OPTIONS_REBUILD_INTERVAL_DEFAULT;
    o->rebuildIntervalIsDefault = PB_TRUE;
}

PB_STORE *inFilterOptionsStore(IN_FILTER_OPTIONS *options, PB_BOOL storeDefaults)
{
    PB_ASSERT(options);
    PB_STORE *store = pbStoreCreate();
    pb::Ref<PB_STORE> entries(pbStoreCreate());
    for (PB_INT i = 0; i < pbVectorLength(options->entries); ++i) {
        pb::Ref<PB_STORE> e(inFilterEntryStore(inFilterEntryFrom(pbVectorPeekAt(options->entries, i))));
        pbStoreAppendStore(&entries, e.get());
    }
    pbStoreSetStoreCstr(&store, "entries", -1, entries.get());
    if (options->stackName)
        pbStoreSetValueCstr(&store, "stackName", -1, options->stackName);
    if (!options->stackAddressPermittedIsDefault || storeDefaults)
        pbStoreSetValueBoolCstr(&store, "stackAddressPermitted", -1, options->stackAddressPermitted);
    if (!options->rebuildIntervalIsDefault || storeDefaults)
        pbStoreSetValueIntCstr(&store, "rebuildInterval", -1, options->rebuildInterval);
    return store;
}

IN_FILTER_OPTIONS *inFilterOptionsRestore(PB_STORE *store)
{
    PB_ASSERT(store);
    pb::Ref<IN_FILTER_OPTIONS> o(inFilterOptionsCreate());
    if (pb::Ref<PB_STORE> entries(pbStoreStoreCstr(store, "entries", -1)); entries) {
        for (PB_INT i = 0; i < pbStoreLength(entries.get()); ++i) {
            pb::Ref<PB_STORE> e(pbStoreStoreAt(entries.get(), i));
            if (!e)
                continue;
            if (pb::Ref<IN_FILTER_ENTRY> entry(inFilterEntryTryRestore(e.get())); entry)
                inFilterOptionsAppendEntry(&o, entry.get());
        }
    }
    if (pb::Ref<PB_STRING> name(pbStoreValueCstr(store, "stackName", -1)); name && csObjectRecordNameOk(name.get()))
        inFilterOptionsSetStackName(&o, name.get());
    PB_BOOL permitted = PB_TRUE;
    if (pbStoreValueBoolCstr(store, &permitted, "stackAddressPermitted", -1))
        inFilterOptionsSetStackAddressPermitted(&o, permitted);
    PB_INT interval = 0;
    if (pbStoreValueIntCstr(store, &interval, "rebuildInterval", -1) && interval > 0)
        inFilterOptionsSetRebuildInterval(&o, interval);
    return o.detach();
}
