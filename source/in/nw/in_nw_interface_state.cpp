#include "in/nw/in_nw_interface_state.h"

#include "in/in_module.h"
#include "pb/pb_dict.h"
#include "pb/pb_ref.hpp"

struct IN_NW_INTERFACE_STATE {
    PB___OBJ_HEADER header;
    PB_BOOL end;
    PB_STRING *displayName; // null: absent
    PB_INT status;          // -1: absent
    PB_INT flags;
    PB_DICT *layer2Addresses; // IN_NW_ADDRESS -> itself
    PB_INT layer2Mtu;         // -1: absent, likewise the speeds
    PB_INT layer2SpeedReceive;
    PB_INT layer2SpeedTransmit;
    PB_DICT *layer3UnicastAddresses; // IN_ADDRESS -> itself
    PB_DICT *layer3Networks;         // IN_NETWORK -> itself
};

namespace {

void stateFree(PB_OBJ *o)
{
    auto *s = reinterpret_cast<IN_NW_INTERFACE_STATE *>(o);
    pbObjClear(&s->displayName);
    pbObjClear(&s->layer2Addresses);
    pbObjClear(&s->layer3UnicastAddresses);
    pbObjClear(&s->layer3Networks);
}

inline PB_INT cmpInt(PB_INT a, PB_INT b) { return a < b ? -1 : (a > b ? 1 : 0); }

PB_INT stateCompare(PB_OBJ *oa, PB_OBJ *ob)
{
    auto *a = reinterpret_cast<IN_NW_INTERFACE_STATE *>(oa);
    auto *b = reinterpret_cast<IN_NW_INTERFACE_STATE *>(ob);
    PB_INT c;
    if ((c = cmpInt(a->end, b->end)) || (c = pbObjCompare(a->displayName, b->displayName)) ||
        (c = cmpInt(a->status, b->status)) || (c = cmpInt(a->flags, b->flags)) ||
        (c = pbObjCompare(a->layer2Addresses, b->layer2Addresses)) || (c = cmpInt(a->layer2Mtu, b->layer2Mtu)) ||
        (c = cmpInt(a->layer2SpeedReceive, b->layer2SpeedReceive)) ||
        (c = cmpInt(a->layer2SpeedTransmit, b->layer2SpeedTransmit)) ||
        (c = pbObjCompare(a->layer3UnicastAddresses, b->layer3UnicastAddresses)) ||
        (c = pbObjCompare(a->layer3Networks, b->layer3Networks)))
        return c;
    return 0;
}

PB_STRING *stateToString(PB_OBJ *o)
{
    pb::Ref<PB_STORE> store(inNwInterfaceStateStore(reinterpret_cast<IN_NW_INTERFACE_STATE *>(o)));
    return pbObjToString(store.get());
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_NW_INTERFACE_STATE, &in___module, "IN_NW_INTERFACE_STATE", stateFree, stateCompare,
               stateToString);
PB_TYPE_DEFINE(inNwInterfaceState, IN_NW_INTERFACE_STATE, in___sort_IN_NW_INTERFACE_STATE)

namespace {

IN_NW_INTERFACE_STATE *newState()
{
    return static_cast<IN_NW_INTERFACE_STATE *>(
        pb___ObjCreate(sizeof(IN_NW_INTERFACE_STATE), &in___sort_IN_NW_INTERFACE_STATE));
}

IN_NW_INTERFACE_STATE *writable(IN_NW_INTERFACE_STATE **state)
{
    PB_ASSERT(state && *state);
    if (pbObjShared(*state)) {
        IN_NW_INTERFACE_STATE *copy = inNwInterfaceStateCreateFrom(*state);
        pbObjRelease(*state);
        *state = copy;
    }
    return *state;
}

template <class T>
T *retained(T *p)
{
    pbObjRetain(p);
    return p;
}

// The sets are dictionaries whose keys are the members (each maps to itself).
PB_VECTOR *setVector(PB_DICT *set)
{
    PB_VECTOR *v = pbVectorCreate();
    const PB_INT n = pbDictLength(set);
    for (PB_INT i = 0; i < n; ++i) {
        pb::Ref<PB_OBJ> key(pbDictKeyAt(set, i));
        pbVectorAppendObj(&v, key.get());
    }
    return v;
}

void setInsert(PB_DICT **set, PB_OBJ *member)
{
    PB_ASSERT(member);
    pbDictSetObjKey(set, member, member);
}

void setStoreArray(PB_STORE **store, const char *key, PB_DICT *set, bool asStores)
{
    pb::Ref<PB_STORE> array(pbStoreCreate());
    const PB_INT n = pbDictLength(set);
    for (PB_INT i = 0; i < n; ++i) {
        pb::Ref<PB_OBJ> member(pbDictKeyAt(set, i));
        if (asStores) {
            pb::Ref<PB_STORE> sub(inNwAddressStore(inNwAddressFrom(member.get())));
            pbStoreAppendStore(&array, sub.get());
        } else {
            pb::Ref<PB_STRING> text(pbObjToString(member.get()));
            pbStoreAppendValue(&array, text.get());
        }
    }
    pbStoreSetStoreCstr(store, key, -1, array.get());
}

void storeOptionalInt(PB_STORE **store, const char *key, PB_INT value)
{
    if (value >= 0)
        pbStoreSetValueIntCstr(store, key, -1, value);
}

PB_INT restoreOptionalInt(PB_STORE *store, const char *key)
{
    PB_INT value = -1;
    return pbStoreValueIntCstr(store, &value, key, -1) && value >= 0 ? value : -1;
}

// Calls add for every element of the array under key that make() turns into a member.
template <class Make>
void restoreSet(PB_STORE *store, const char *key, PB_DICT **set, Make make)
{
    pb::Ref<PB_STORE> array(pbStoreStoreCstr(store, key, -1));
    if (!array)
        return;
    const PB_INT n = pbStoreLength(array.get());
    for (PB_INT i = 0; i < n; ++i) {
        PB_OBJ *member = make(array.get(), i);
        if (member) {
            setInsert(set, member);
            pbObjRelease(member);
        }
    }
}

} // namespace

IN_NW_INTERFACE_STATE *inNwInterfaceStateCreate(void)
{
    IN_NW_INTERFACE_STATE *s = newState();
    s->status = -1;
    s->layer2Addresses = pbDictCreate();
    s->layer2Mtu = -1;
    s->layer2SpeedReceive = -1;
    s->layer2SpeedTransmit = -1;
    s->layer3UnicastAddresses = pbDictCreate();
    s->layer3Networks = pbDictCreate();
    return s;
}

IN_NW_INTERFACE_STATE *inNwInterfaceStateCreateFrom(IN_NW_INTERFACE_STATE *source)
{
    PB_ASSERT(source);
    IN_NW_INTERFACE_STATE *s = newState();
    s->end = source->end;
    s->displayName = retained(source->displayName);
    s->status = source->status;
    s->flags = source->flags;
    s->layer2Addresses = retained(source->layer2Addresses);
    s->layer2Mtu = source->layer2Mtu;
    s->layer2SpeedReceive = source->layer2SpeedReceive;
    s->layer2SpeedTransmit = source->layer2SpeedTransmit;
    s->layer3UnicastAddresses = retained(source->layer3UnicastAddresses);
    s->layer3Networks = retained(source->layer3Networks);
    return s;
}

PB_BOOL inNwInterfaceStateEnd(IN_NW_INTERFACE_STATE *state)
{
    PB_ASSERT(state);
    return state->end;
}

void inNwInterfaceStateSetEnd(IN_NW_INTERFACE_STATE **state, PB_BOOL end) { writable(state)->end = end ? PB_TRUE : PB_FALSE; }

PB_STRING *inNwInterfaceStateDisplayName(IN_NW_INTERFACE_STATE *state)
{
    PB_ASSERT(state);
    return retained(state->displayName);
}

PB_BOOL inNwInterfaceStateHasDisplayName(IN_NW_INTERFACE_STATE *state)
{
    PB_ASSERT(state);
    return state->displayName != nullptr;
}

void inNwInterfaceStateSetDisplayName(IN_NW_INTERFACE_STATE **state, PB_STRING *name)
{
    PB_ASSERT(name);
    pbObjSet(&writable(state)->displayName, name);
}

void inNwInterfaceStateDelDisplayName(IN_NW_INTERFACE_STATE **state) { pbObjClear(&writable(state)->displayName); }

PB_INT inNwInterfaceStateStatus(IN_NW_INTERFACE_STATE *state)
{
    PB_ASSERT(state);
    return state->status;
}

PB_BOOL inNwInterfaceStateHasStatus(IN_NW_INTERFACE_STATE *state)
{
    PB_ASSERT(state);
    return state->status >= 0;
}

void inNwInterfaceStateSetStatus(IN_NW_INTERFACE_STATE **state, PB_INT status)
{
    PB_ASSERT(IN_NW_INTERFACE_STATUS_OK(status));
    writable(state)->status = status;
}

void inNwInterfaceStateDelStatus(IN_NW_INTERFACE_STATE **state) { writable(state)->status = -1; }

PB_INT inNwInterfaceStateFlags(IN_NW_INTERFACE_STATE *state)
{
    PB_ASSERT(state);
    return state->flags;
}

void inNwInterfaceStateSetFlags(IN_NW_INTERFACE_STATE **state, PB_INT flags)
{
    writable(state)->flags = inNwInterfaceFlagsNormalize(flags);
}

#define IN___NW_STATE_INT(Name, field)                                                   \
    PB_INT inNwInterfaceStateLayer2##Name(IN_NW_INTERFACE_STATE *state)                  \
    {                                                                                    \
        PB_ASSERT(state);                                                                \
        return state->field;                                                             \
    }                                                                                    \
    PB_BOOL inNwInterfaceStateLayer2Has##Name(IN_NW_INTERFACE_STATE *state)              \
    {                                                                                    \
        PB_ASSERT(state);                                                                \
        return state->field >= 0;                                                        \
    }                                                                                    \
    void inNwInterfaceStateLayer2Set##Name(IN_NW_INTERFACE_STATE **state, PB_INT value)  \
    {                                                                                    \
        PB_ASSERT(value >= 0);                                                           \
        writable(state)->field = value;                                                  \
    }                                                                                    \
    void inNwInterfaceStateLayer2Del##Name(IN_NW_INTERFACE_STATE **state) { writable(state)->field = -1; }

IN___NW_STATE_INT(Mtu, layer2Mtu)
IN___NW_STATE_INT(SpeedReceive, layer2SpeedReceive)
IN___NW_STATE_INT(SpeedTransmit, layer2SpeedTransmit)
#undef IN___NW_STATE_INT

// One set accessor family: the functions are named in full, as their names do not share one pattern.
#define IN___NW_STATE_SET(field, Type, from, check, vectorFn, lengthFn, atFn, hasFn, setFn, delFn)   \
    PB_VECTOR *vectorFn(IN_NW_INTERFACE_STATE *state)                                             \
    {                                                                                              \
        PB_ASSERT(state);                                                                          \
        return setVector(state->field);                                                            \
    }                                                                                              \
    PB_INT lengthFn(IN_NW_INTERFACE_STATE *state)                                                  \
    {                                                                                              \
        PB_ASSERT(state);                                                                          \
        return pbDictLength(state->field);                                                         \
    }                                                                                              \
    Type *atFn(IN_NW_INTERFACE_STATE *state, PB_INT index)                                         \
    {                                                                                              \
        PB_ASSERT(state);                                                                          \
        return from(pbDictKeyAt(state->field, index));                                             \
    }                                                                                              \
    PB_BOOL hasFn(IN_NW_INTERFACE_STATE *state, Type *member)                                      \
    {                                                                                              \
        PB_ASSERT(state);                                                                          \
        PB_ASSERT(member);                                                                         \
        return pbDictHasObjKey(state->field, reinterpret_cast<PB_OBJ *>(member));                  \
    }                                                                                              \
    void setFn(IN_NW_INTERFACE_STATE **state, Type *member)                                        \
    {                                                                                              \
        PB_ASSERT(member);                                                                         \
        check;                                                                                     \
        setInsert(&writable(state)->field, reinterpret_cast<PB_OBJ *>(member));                    \
    }                                                                                              \
    void delFn(IN_NW_INTERFACE_STATE **state, Type *member)                                        \
    {                                                                                              \
        PB_ASSERT(member);                                                                         \
        pbDictDelObjKey(&writable(state)->field, reinterpret_cast<PB_OBJ *>(member));              \
    }

IN___NW_STATE_SET(layer2Addresses, IN_NW_ADDRESS, inNwAddressFrom, (void)0, inNwInterfaceStateLayer2AddressesVector,
                  inNwInterfaceStateLayer2AddressesLength, inNwInterfaceStateLayer2AddressAt,
                  inNwInterfaceStateLayer2HasAddress, inNwInterfaceStateLayer2SetAddress,
                  inNwInterfaceStateLayer2DelAddress)
IN___NW_STATE_SET(layer3UnicastAddresses, IN_ADDRESS, inAddressFrom, PB_ASSERT(inAddressIsUnicast(member)),
                  inNwInterfaceStateLayer3UnicastAddressesVector, inNwInterfaceStateLayer3UnicastAddressesLength,
                  inNwInterfaceStateLayer3UnicastAddressAt, inNwInterfaceStateLayer3HasUnicastAddress,
                  inNwInterfaceStateLayer3SetUnicastAddress, inNwInterfaceStateLayer3DelUnicastAddress)
IN___NW_STATE_SET(layer3Networks, IN_NETWORK, inNetworkFrom, (void)0, inNwInterfaceStateLayer3NetworksVector,
                  inNwInterfaceStateLayer3NetworksLength, inNwInterfaceStateLayer3NetworkAt,
                  inNwInterfaceStateLayer3HasNetwork, inNwInterfaceStateLayer3SetNetwork,
                  inNwInterfaceStateLayer3DelNetwork)
#undef IN___NW_STATE_SET

PB_STORE *inNwInterfaceStateStore(IN_NW_INTERFACE_STATE *state)
{
    PB_ASSERT(state);
    PB_STORE *store = pbStoreCreate();
    pbStoreSetValueBoolCstr(&store, "end", -1, state->end);
    if (state->displayName)
        pbStoreSetValueCstr(&store, "displayName", -1, state->displayName);
    if (state->status >= 0) {
        pb::Ref<PB_STRING> status(inNwInterfaceStatusToString(state->status));
        pbStoreSetValueCstr(&store, "status", -1, status.get());
    }
    pb::Ref<PB_STRING> flags(inNwInterfaceFlagsToString(state->flags));
    pbStoreSetValueCstr(&store, "flags", -1, flags.get());
    setStoreArray(&store, "layer2Addresses", state->layer2Addresses, true);
    storeOptionalInt(&store, "layer2Mtu", state->layer2Mtu);
    storeOptionalInt(&store, "layer2SpeedReceive", state->layer2SpeedReceive);
    storeOptionalInt(&store, "layer2SpeedTransmit", state->layer2SpeedTransmit);
    setStoreArray(&store, "layer3UnicastAddresses", state->layer3UnicastAddresses, false);
    setStoreArray(&store, "layer3Networks", state->layer3Networks, false);
    return store;
}

IN_NW_INTERFACE_STATE *inNwInterfaceStateRestore(PB_STORE *store)
{
    PB_ASSERT(store);
    IN_NW_INTERFACE_STATE *s = inNwInterfaceStateCreate();
    PB_BOOL end = PB_FALSE;
    if (pbStoreValueBoolCstr(store, &end, "end", -1))
        s->end = end;
    pbObjSet(&s->displayName, pb::Ref<PB_STRING>(pbStoreValueCstr(store, "displayName", -1)).get());
    if (pb::Ref<PB_STRING> text(pbStoreValueCstr(store, "status", -1)); text) {
        const PB_INT status = inNwInterfaceStatusFromString(text.get());
        if (IN_NW_INTERFACE_STATUS_OK(status))
            s->status = status;
    }
    if (pb::Ref<PB_STRING> text(pbStoreValueCstr(store, "flags", -1)); text)
        s->flags = inNwInterfaceFlagsFromString(text.get());
    restoreSet(store, "layer2Addresses", &s->layer2Addresses, [](PB_STORE *array, PB_INT i) -> PB_OBJ * {
        pb::Ref<PB_STORE> sub(pbStoreStoreAt(array, i));
        return sub ? reinterpret_cast<PB_OBJ *>(inNwAddressTryRestore(sub.get())) : nullptr;
    });
    s->layer2Mtu = restoreOptionalInt(store, "layer2Mtu");
    s->layer2SpeedReceive = restoreOptionalInt(store, "layer2SpeedReceive");
    s->layer2SpeedTransmit = restoreOptionalInt(store, "layer2SpeedTransmit");
    restoreSet(store, "layer3UnicastAddresses", &s->layer3UnicastAddresses, [](PB_STORE *array, PB_INT i) -> PB_OBJ * {
        pb::Ref<PB_STRING> text(pbStoreValueAt(array, i));
        if (!text)
            return nullptr;
        IN_ADDRESS *a = inAddressTryCreateFromString(text.get());
        if (a && !inAddressIsUnicast(a))
            pbObjClear(&a);
        return reinterpret_cast<PB_OBJ *>(a);
    });
    restoreSet(store, "layer3Networks", &s->layer3Networks, [](PB_STORE *array, PB_INT i) -> PB_OBJ * {
        pb::Ref<PB_STRING> text(pbStoreValueAt(array, i));
        return text ? reinterpret_cast<PB_OBJ *>(inNetworkTryCreateFromString(text.get())) : nullptr;
    });
    return s;
}
