#include "in/csupdate/in_csupdate_20200219.h"

#include "in/base/in_network.h"
#include "in/base/in_stack.h"
#include "in/csupdate/in_csupdate_frame.hpp"

namespace {

CS_UPDATE_BACKEND *backend = static_cast<CS_UPDATE_BACKEND *>(PB___INVALID_PTR);

// Step 1: a stack address with matching bits is a network.
void stackNetwork(PB_STORE **config)
{
    pb::Ref<PB_STRING> network(pbStoreValueCstr(*config, "network", -1));
    pb::Ref<PB_STRING> address(pbStoreValueCstr(*config, "address", -1));
    pb::Ref<PB_STRING> bits(pbStoreValueCstr(*config, "addressMatchingBits", -1));
    if (network || !address || !bits)
        return;
    pb::Ref<PB_STRING> text(pbStringCreateFormatCstr("%s/%s", -1, address.get(), bits.get()));
    pb::Ref<IN_NETWORK> parsed(inNetworkTryCreateFromString(text.get()));
    if (!parsed)
        return; // left as it was
    pb::Ref<PB_STRING> canonical(inNetworkToString(parsed.get()));
    pbStoreSetValueCstr(config, "network", -1, canonical.get());
    pbStoreDelCstr(config, "address", -1);
    pbStoreDelCstr(config, "addressMatchingBits", -1);
}

void copyValue(PB_STORE *from, const char *fromKey, PB_STORE **to, const char *toKey)
{
    pb::Ref<PB_STRING> value(pbStoreValueCstr(from, fromKey, -1));
    if (value)
        pbStoreSetValueCstr(to, toKey, -1, value.get());
}

// Step 2: an old interface record of the module information, turned into its "state" form.
PB_STORE *interfaceState(PB_STORE *old)
{
    pb::Ref<PB_STORE> state(pbStoreCreate());
    copyValue(old, "displayName", &state, "displayName");
    pb::Ref<PB_STRING> status(pbStoreValueCstr(old, "state", -1));
    if (status && pbStringEqualsCstr(status.get(), "IN_SYSTEM_INTERFACE_STATE_DOWN", -1))
        pbStoreSetValueCstrCstr(&state, "status", -1, "IN_NW_INTERFACE_STATUS_DOWN", -1);
    else if (status && pbStringEqualsCstr(status.get(), "IN_SYSTEM_INTERFACE_STATE_UP", -1))
        pbStoreSetValueCstrCstr(&state, "status", -1, "IN_NW_INTERFACE_STATUS_UP", -1);
    pb::Ref<PB_STRING> mac(pbStoreValueCstr(old, "eui48Address", -1));
    if (mac) {
        pb::Ref<PB_STORE> entry(pbStoreCreate()), addresses(pbStoreCreate());
        pbStoreSetValueCstr(&entry, "mac", -1, mac.get());
        pbStoreSetValueCstrCstr(&entry, "type", -1, "IN_NW_ADDRESS_TYPE_MAC", -1);
        pbStoreSetStoreCstr(&addresses, "0", -1, entry.get());
        pbStoreSetStoreCstr(&state, "layer2Addresses", -1, addresses.get());
    }
    copyValue(old, "mtu", &state, "layer2Mtu");
    copyValue(old, "linkSpeedReceive", &state, "layer2SpeedReceive");
    copyValue(old, "linkSpeedTransmit", &state, "layer2SpeedTransmit");

    pb::Ref<PB_STORE> unicast(pbStoreCreate()), networks(pbStoreCreate());
    pb::Ref<PB_STORE> oldAddresses(pbStoreStoreCstr(old, "unicastAddresses", -1));
    const PB_INT n = oldAddresses ? pbStoreLength(oldAddresses.get()) : 0;
    for (PB_INT i = 0; i < n; ++i) {
        pb::Ref<PB_STRING> text(pbStoreValueAt(oldAddresses.get(), i));
        pb::Ref<IN_NETWORK> network(text ? inNetworkTryCreateFromString(text.get()) : nullptr);
        if (!network)
            continue;
        if (!inNetworkHasPrefixLength(network.get())) {
            pb::Ref<IN_ADDRESS> address(inNetworkAddress(network.get()));
            pb::Ref<PB_STRING> addressText(inAddressToString(address.get()));
            pbStoreAppendValue(&unicast, addressText.get());
            continue;
        }
        // The network's own address has its host bits cleared: the interface address is the text
        // before "/".
        const PB_INT slash = pbStringFindChar(text.get(), 0, '/');
        pb::Ref<PB_STRING> before(pbStringCreateFromLeading(text.get(), slash));
        pb::Ref<IN_ADDRESS> address(inAddressTryCreateFromString(before.get()));
        if (!address)
            continue;
        pb::Ref<PB_STRING> addressText(inAddressToString(address.get()));
        pb::Ref<PB_STRING> networkText(inNetworkToString(network.get()));
        pbStoreAppendValue(&unicast, addressText.get());
        pbStoreAppendValue(&networks, networkText.get());
    }
    if (pbStoreLength(unicast.get()) > 0)
        pbStoreSetStoreCstr(&state, "layer3UnicastAddresses", -1, unicast.get());
    if (pbStoreLength(networks.get()) > 0)
        pbStoreSetStoreCstr(&state, "layer3Networks", -1, networks.get());
    return state.detach();
}

void moduleInformation(CS_UPDATE **update)
{
    pb::Ref<PB_STORE> current(csUpdateCurrent(*update));
    pb::Ref<PB_STORE> modules(pbStoreStoreCstr(current.get(), "modules", -1));
    pb::Ref<PB_STORE> in(modules ? pbStoreStoreCstr(modules.get(), "in", -1) : nullptr);
    pb::Ref<PB_STORE> info(in ? pbStoreStoreCstr(in.get(), "info", -1) : nullptr);
    pb::Ref<PB_STORE> interfaces(info ? pbStoreStoreCstr(info.get(), "interfaces", -1) : nullptr);
    if (!interfaces)
        return;
    static const char *const oldKeys[] = {"displayName",      "state",             "eui48Address",    "mtu",
                                          "linkSpeedReceive", "linkSpeedTransmit", "unicastAddresses"};
    const PB_INT n = pbStoreLength(interfaces.get());
    for (PB_INT i = 0; i < n; ++i) {
        pb::Ref<PB_STORE> element(pbStoreStoreAt(interfaces.get(), i));
        if (!element)
            continue;
        pb::Ref<PB_STORE> already(pbStoreStoreCstr(element.get(), "state", -1));
        if (already)
            continue;
        pb::Ref<PB_STORE> state(interfaceState(element.get()));
        for (const char *key : oldKeys)
            pbStoreDelCstr(&element, key, -1);
        pbStoreSetStoreCstr(&element, "state", -1, state.get());
        pb::Ref<PB_STRING> key(pbStoreKeyAt(interfaces.get(), i));
        pbStoreSetStore(&interfaces, key.get(), element.get());
    }
    pbStoreSetStoreCstr(&info, "interfaces", -1, interfaces.get());
    pbStoreSetStoreCstr(&in, "info", -1, info.get());
    pbStoreSetStoreCstr(&modules, "in", -1, in.get());
    pbStoreSetStoreCstr(&current, "modules", -1, modules.get());
    csUpdateSetCurrent(update, current.get());
}

} // namespace

void in___Csupdate20200219Func(CS_UPDATE **update)
{
    PB_ASSERT(update && *update);
    if (!in_csupdate::applies(*update, 12))
        return;
    pb::Ref<CS_UPDATE_OBJECTS> stacks(csUpdateObjectsBySort(*update, inStackSort()));
    in_csupdate::rewriteEach(update, stacks.get(), stackNetwork);
    moduleInformation(update);
    in_csupdate::setTargetVersion(update, 13);
}

void in___Csupdate20200219Startup(void)
{
    backend = csUpdateBackendCreateCstr("2020-02-19", -1, in___Csupdate20200219Func, nullptr);
}

void in___Csupdate20200219Shutdown(void) { in_csupdate::release(&backend); }
