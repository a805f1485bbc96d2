#include "in/nw/in_nw_address.h"

#include "in/in_module.h"
#include "pb/pb_ref.hpp"

struct IN_NW_ADDRESS {
    PB___OBJ_HEADER header;
    PB_INT type;
    IN_NW_MAC_ADDRESS *mac; // null: none
};

namespace {

void addressFree(PB_OBJ *o) { pbObjClear(&reinterpret_cast<IN_NW_ADDRESS *>(o)->mac); }

PB_INT addressCompare(PB_OBJ *oa, PB_OBJ *ob)
{
    auto *a = reinterpret_cast<IN_NW_ADDRESS *>(oa);
    auto *b = reinterpret_cast<IN_NW_ADDRESS *>(ob);
    if (a->type != b->type)
        return a->type < b->type ? -1 : 1;
    return pbObjCompare(a->mac, b->mac);
}

PB_STRING *addressToString(PB_OBJ *o)
{
    pb::Ref<PB_STORE> store(inNwAddressStore(reinterpret_cast<IN_NW_ADDRESS *>(o)));
    return pbObjToString(store.get());
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_NW_ADDRESS, &in___module, "IN_NW_ADDRESS", addressFree, addressCompare, addressToString);
PB_TYPE_DEFINE(inNwAddress, IN_NW_ADDRESS, in___sort_IN_NW_ADDRESS)

IN_NW_ADDRESS *inNwAddressCreateMac(IN_NW_MAC_ADDRESS *mac)
{
    PB_ASSERT(mac);
    auto *a = static_cast<IN_NW_ADDRESS *>(pb___ObjCreate(sizeof(IN_NW_ADDRESS), &in___sort_IN_NW_ADDRESS));
    a->type = IN_NW_ADDRESS_TYPE_MAC;
    pbObjSet(&a->mac, mac);
    return a;
}

PB_INT inNwAddressType(IN_NW_ADDRESS *address)
{
    PB_ASSERT(address);
    return address->type;
}

IN_NW_MAC_ADDRESS *inNwAddressMac(IN_NW_ADDRESS *address)
{
    PB_ASSERT(address);
    pbObjRetain(address->mac);
    return address->mac;
}

PB_BOOL inNwAddressHasMac(IN_NW_ADDRESS *address)
{
    PB_ASSERT(address);
    return address->mac != nullptr;
}

PB_STORE *inNwAddressStore(IN_NW_ADDRESS *address)
{
    PB_ASSERT(address);
    PB_STORE *store = pbStoreCreate();
    pb::Ref<PB_STRING> type(inNwAddressTypeToString(address->type));
    pbStoreSetValueCstr(&store, "type", -1, type.get());
    if (address->mac) {
        pb::Ref<PB_STRING> mac(pbObjToString(address->mac));
        pbStoreSetValueCstr(&store, "mac", -1, mac.get());
    }
    return store;
}

IN_NW_ADDRESS *inNwAddressTryRestore(PB_STORE *store)
{
    PB_ASSERT(store);
    pb::Ref<PB_STRING> type(pbStoreValueCstr(store, "type", -1));
    if (!type || inNwAddressTypeFromString(type.get()) != IN_NW_ADDRESS_TYPE_MAC)
        return nullptr;
    pb::Ref<PB_STRING> text(pbStoreValueCstr(store, "mac", -1));
    if (!text)
        return nullptr;
    pb::Ref<IN_NW_MAC_ADDRESS> mac(inNwMacAddressTryCreateFromString(text.get()));
    return mac ? inNwAddressCreateMac(mac.get()) : nullptr;
}
