#include "in/nw/in_nw_options.h"

#include "cs/cs_object_record.h"
#include "in/in_module.h"
#include "pb/pb_ref.hpp"

struct IN_NW_OPTIONS {
    PB___OBJ_HEADER header;
    PB_STRING *interfaceIdentifier; // null: absent, likewise below
    CS_CONDITION *condition;
    PB_STRING *conditionName;
    PB_BOOL status;
    IN_ADDRESS *address;
    IN_NETWORK *network;
};

namespace {

void optionsFree(PB_OBJ *o)
{
    auto *p = reinterpret_cast<IN_NW_OPTIONS *>(o);
    pbObjClear(&p->interfaceIdentifier);
    pbObjClear(&p->condition);
    pbObjClear(&p->conditionName);
    pbObjClear(&p->address);
    pbObjClear(&p->network);
}

PB_INT optionsCompare(PB_OBJ *oa, PB_OBJ *ob)
{
    auto *a = reinterpret_cast<IN_NW_OPTIONS *>(oa);
    auto *b = reinterpret_cast<IN_NW_OPTIONS *>(ob);
    PB_INT c;
    if ((c = pbObjCompare(a->interfaceIdentifier, b->interfaceIdentifier)) ||
        (c = pbObjCompare(a->condition, b->condition)) || (c = pbObjCompare(a->conditionName, b->conditionName)))
        return c;
    if (a->status != b->status)
        return a->status < b->status ? -1 : 1;
    if ((c = pbObjCompare(a->address, b->address)) || (c = pbObjCompare(a->network, b->network)))
        return c;
    return 0;
}

PB_STRING *optionsToString(PB_OBJ *o)
{
    pb::Ref<PB_STORE> store(inNwOptionsStore(reinterpret_cast<IN_NW_OPTIONS *>(o)));
    return pbObjToString(store.get());
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_NW_OPTIONS, &in___module, "IN_NW_OPTIONS", optionsFree, optionsCompare, optionsToString);
PB_TYPE_DEFINE(inNwOptions, IN_NW_OPTIONS, in___sort_IN_NW_OPTIONS)

namespace {

IN_NW_OPTIONS *writable(IN_NW_OPTIONS **options)
{
    PB_ASSERT(options && *options);
    if (pbObjShared(*options)) {
        IN_NW_OPTIONS *copy = inNwOptionsCreateFrom(*options);
        pbObjRelease(*options);
        *options = copy;
    }
    return *options;
}

template <class T>
T *retained(T *p)
{
    pbObjRetain(p);
    return p;
}

} // namespace

IN_NW_OPTIONS *inNwOptionsCreate(void)
{
    return static_cast<IN_NW_OPTIONS *>(pb___ObjCreate(sizeof(IN_NW_OPTIONS), &in___sort_IN_NW_OPTIONS));
}

IN_NW_OPTIONS *inNwOptionsCreateFrom(IN_NW_OPTIONS *source)
{
    PB_ASSERT(source);
    IN_NW_OPTIONS *o = inNwOptionsCreate();
    o->interfaceIdentifier = retained(source->interfaceIdentifier);
    o->condition = retained(source->condition);
    o->conditionName = retained(source->conditionName);
    o->status = source->status;
    o->address = retained(source->address);
    o->network = retained(source->network);
    return o;
}

#define IN___NW_OPTIONAL(Name, field, Type, check)                         \
    Type *inNwOptions##Name(IN_NW_OPTIONS *options)                        \
    {                                                                      \
        PB_ASSERT(options);                                                \
        return retained(options->field);                                   \
    }                                                                      \
    PB_BOOL inNwOptionsHas##Name(IN_NW_OPTIONS *options)                   \
    {                                                                      \
        PB_ASSERT(options);                                                \
        return options->field != nullptr;                                  \
    }                                                                      \
    void inNwOptionsSet##Name(IN_NW_OPTIONS **options, Type *value)        \
    {                                                                      \
        PB_ASSERT(value);                                                  \
        check;                                                             \
        pbObjSet(&writable(options)->field, value);                        \
    }                                                                      \
    void inNwOptionsDel##Name(IN_NW_OPTIONS **options) { pbObjClear(&writable(options)->field); }

IN___NW_OPTIONAL(InterfaceIdentifier, interfaceIdentifier, PB_STRING, (void)0)
IN___NW_OPTIONAL(CsCondition, condition, CS_CONDITION, (void)0)
IN___NW_OPTIONAL(CsConditionName, conditionName, PB_STRING, PB_ASSERT(csObjectRecordNameOk(value)))
IN___NW_OPTIONAL(Layer3UnicastAddress, address, IN_ADDRESS, PB_ASSERT(inAddressIsUnicast(value)))
IN___NW_OPTIONAL(Layer3Network, network, IN_NETWORK, (void)0)
#undef IN___NW_OPTIONAL

PB_BOOL inNwOptionsStatus(IN_NW_OPTIONS *options)
{
    PB_ASSERT(options);
    return options->status;
}

void inNwOptionsSetStatus(IN_NW_OPTIONS **options, PB_BOOL status) { writable(options)->status = status ? PB_TRUE : PB_FALSE; }

PB_STORE *inNwOptionsStore(IN_NW_OPTIONS *options)
{
    PB_ASSERT(options);
    PB_STORE *store = pbStoreCreate();
    if (options->interfaceIdentifier)
        pbStoreSetValueCstr(&store, "interfaceIdentifier", -1, options->interfaceIdentifier);
    if (options->conditionName)
        pbStoreSetValueCstr(&store, "csConditionName", -1, options->conditionName);
    pbStoreSetValueBoolCstr(&store, "status", -1, options->status);
    if (options->address)
        pbStoreSetValueCstr(&store, "layer3UnicastAddress", -1, pb::Ref<PB_STRING>(pbObjToString(options->address)).get());
    if (options->network)
        pbStoreSetValueCstr(&store, "layer3Network", -1, pb::Ref<PB_STRING>(pbObjToString(options->network)).get());
    return store;
}

IN_NW_OPTIONS *inNwOptionsRestore(PB_STORE *store)
{
    PB_ASSERT(store);
    IN_NW_OPTIONS *o = inNwOptionsCreate();
    if (pb::Ref<PB_STRING> id(pbStoreValueCstr(store, "interfaceIdentifier", -1)); id && pbStringLength(id.get()) > 0)
        pbObjSet(&o->interfaceIdentifier, id.get());
    if (pb::Ref<PB_STRING> name(pbStoreValueCstr(store, "csConditionName", -1)); name && csObjectRecordNameOk(name.get()))
        pbObjSet(&o->conditionName, name.get());
    PB_BOOL status = PB_FALSE;
    if (pbStoreValueBoolCstr(store, &status, "status", -1))
        o->status = status;
    if (pb::Ref<PB_STRING> text(pbStoreValueCstr(store, "layer3UnicastAddress", -1)); text) {
        pb::Ref<IN_ADDRESS> a(inAddressTryCreateFromString(text.get()));
        if (a && inAddressIsUnicast(a.get()))
            pbObjSet(&o->address, a.get());
    }
    if (pb::Ref<PB_STRING> text(pbStoreValueCstr(store, "layer3Network", -1)); text) {
        pb::Ref<IN_NETWORK> n(inNetworkTryCreateFromString(text.get()));
        if (n)
            pbObjSet(&o->network, n.get());
    }
    return o;
}
