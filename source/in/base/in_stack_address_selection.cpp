// Address selection of the IN stack over the live interfaces.
#include "in/base/in_flags.h"
#include "in/base/in_stack.h"
#include "in/nw/in_nw_interfaces.h"
#include "in/nw/in_nw_interface_state.h"
#include "pb/pb_dict.h"
#include "pb/pb_ref.hpp"

namespace {

PB_INT score(IN_ADDRESS *address, IN_ADDRESS *current)
{
    PB_INT s = inAddressIsLoopback(address) ? 2 : inAddressIsLinkLocalUnicast(address) ? 4 : 8;
    if (current && pbObjCompare(address, current) == 0)
        s += 1;
    return s;
}

} // namespace

void in___NwUtilFindAddressAndInterface(IN_OPTIONS *options, IN_ADDRESS *optionalCurrentAddress,
                                        IN_NW_INTERFACE *optionalCurrentPrimaryInterface, IN_ADDRESS **address,
                                        IN_NW_INTERFACE **primaryInterface, PB_VECTOR **interfaces)
{
    PB_ASSERT(options);
    PB_ASSERT(address && primaryInterface && interfaces);
    // 1. The live interfaces and their snapshots; an ended interface is about to leave the list and
    // must not lend its addresses.
    pb::Ref<PB_VECTOR> all(inNwInterfacesVector());
    pb::Ref<PB_VECTOR> live(pbVectorCreate());
    pb::Ref<PB_VECTOR> states(pbVectorCreate());
    for (PB_INT i = 0; i < pbVectorLength(all.get()); ++i) {
        IN_NW_INTERFACE *interface = inNwInterfaceFrom(pbVectorPeekAt(all.get(), i));
        pb::Ref<IN_NW_INTERFACE_STATE> state(inNwInterfaceState(interface));
        if (inNwInterfaceStateEnd(state.get()))
            continue;
        pbVectorAppendObj(&live, reinterpret_cast<PB_OBJ *>(interface));
        pbVectorAppendObj(&states, reinterpret_cast<PB_OBJ *>(state.get()));
    }
    pb::Ref<PB_STRING> wanted(inOptionsInterface(options));
    pb::Ref<IN_NW_INTERFACE> named;
    // 2. Candidates, each once, in address order.
    pb::Ref<PB_DICT> candidates(pbDictCreate());
    for (PB_INT i = 0; i < pbVectorLength(live.get()); ++i) {
        IN_NW_INTERFACE *interface = inNwInterfaceFrom(pbVectorPeekAt(live.get(), i));
        if (wanted) {
            pb::Ref<PB_STRING> id(inNwInterfaceIdentifier(interface));
            if (pbObjCompare(id.get(), wanted.get()) != 0)
                continue;
            named = pb::Ref<IN_NW_INTERFACE>::retain(interface);
        }
        IN_NW_INTERFACE_STATE *state = inNwInterfaceStateFrom(pbVectorPeekAt(states.get(), i));
        const PB_INT n = inNwInterfaceStateLayer3UnicastAddressesLength(state);
        for (PB_INT k = 0; k < n; ++k) {
            pb::Ref<IN_ADDRESS> a(inNwInterfaceStateLayer3UnicastAddressAt(state, k));
            pbDictSetObjKey(&candidates, reinterpret_cast<PB_OBJ *>(a.get()), reinterpret_cast<PB_OBJ *>(a.get()));
        }
    }
    // 3. Filters, 4. score.
    const PB_INT version = inOptionsAddressVersion(options);
    pb::Ref<IN_NETWORK> network(inOptionsNetwork(options));
    pb::Ref<IN_ADDRESS> only(inOptionsAddress(options));
    const bool loopbackOnly = (inOptionsFlags(options) & IN_FLAG_LOOPBACK_ONLY) != 0;
    pb::Ref<IN_ADDRESS> chosen;
    PB_INT best = -1;
    for (PB_INT i = 0; i < pbDictLength(candidates.get()); ++i) {
        pb::Ref<IN_ADDRESS> a(reinterpret_cast<IN_ADDRESS *>(pbDictKeyAt(candidates.get(), i)));
        if (version >= 0 && inAddressVersion(a.get()) != version)
            continue;
        if (network && !inNetworkContainsAddress(network.get(), a.get()))
            continue;
        if (only && pbObjCompare(a.get(), only.get()) != 0)
            continue;
        if (loopbackOnly && !inAddressIsLoopback(a.get()))
            continue;
        const PB_INT s = score(a.get(), optionalCurrentAddress);
        if (s > best) {
            best = s;
            chosen = a;
        }
    }
    // 5. The interfaces that carry the address; none without one.
    pb::Ref<PB_VECTOR> carrying(pbVectorCreate());
    if (chosen) {
        for (PB_INT i = 0; i < pbVectorLength(live.get()); ++i) {
            IN_NW_INTERFACE_STATE *state = inNwInterfaceStateFrom(pbVectorPeekAt(states.get(), i));
            if (inNwInterfaceStateLayer3HasUnicastAddress(state, chosen.get()))
                pbVectorAppendObj(&carrying, pbVectorPeekAt(live.get(), i));
        }
    }
    // 6. Primary interface. The named one is added to the interfaces only together with an address,
    // so that a stack without address is never up.
    pb::Ref<IN_NW_INTERFACE> primary;
    if (named) {
        primary = named;
        if (chosen && pbVectorFind(carrying.get(), 0, reinterpret_cast<PB_OBJ *>(named.get())) < 0)
            pbVectorAppendObj(&carrying, reinterpret_cast<PB_OBJ *>(named.get()));
    } else if (optionalCurrentPrimaryInterface &&
               pbVectorFind(carrying.get(), 0, reinterpret_cast<PB_OBJ *>(optionalCurrentPrimaryInterface)) >= 0) {
        primary = pb::Ref<IN_NW_INTERFACE>::retain(optionalCurrentPrimaryInterface);
    } else if (pbVectorLength(carrying.get()) > 0) {
        primary = pb::Ref<IN_NW_INTERFACE>(inNwInterfaceFrom(pbVectorObjAt(carrying.get(), 0)));
    }
    pbObjSet(address, chosen.get());
    pbObjSet(primaryInterface, primary.get());
    pbObjSet(interfaces, carrying.get());
}
