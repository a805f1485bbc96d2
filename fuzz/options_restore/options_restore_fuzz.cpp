// Every options and address type that has a store form, restored from a store decoded from the
// input (JSON): the top store and each store directly inside it. Whatever restores must store,
// restore and store again to the same store, in each store form (sparse and full); a type whose
// restore may fail must restore what it stored. A restore that reads a value one way and a store
// that writes it another (a text that parses to something that prints differently, a number out of
// range kept, a nested default lost) shows as two different stores.
#include <cstdint>
#include <cstdlib>

#include "in/base/in_options.h"
#include "in/dns/in_dns_options.h"
#include "in/in_module.h"
#include "in/nw/in_nw_address.h"
#include "in/nw/in_nw_interface_state.h"
#include "in/tcp/in_tcp_address.h"
#include "in/tcp/in_tcp_address_pair.h"
#include "in/tcp/in_tcp_options.h"
#include "in/tcp/in_tcp_port_range.h"
#include "in/udp/in_udp_address.h"
#include "in/udp/in_udp_options.h"
#include "in/udp/in_udp_port_range.h"
#include "mime/mime_module.h"
#include "mime/mime_options.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_store.h"
#include "rfc/rfc_base_options.h"
#include "rfc/rfc_module.h"
#include "rfc/rfc_quoted_printable_options.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// restore(store) may be null only where mayFail; store(object, form) for form 0 and 1.
template <class T, class Restore, class Store>
void stable(PB_STORE *input, Restore restore, Store storeOf, bool mayFail)
{
    pb::Ref<T> object(restore(input));
    check(object || mayFail);
    if (!object)
        return;
    for (int form = 0; form < 2; ++form) {
        pb::Ref<PB_STORE> first(storeOf(object.get(), form));
        pb::Ref<T> again(restore(first.get()));
        check(static_cast<bool>(again)); // what was stored restores
        pb::Ref<PB_STORE> second(storeOf(again.get(), form));
        check(pbStoreEquals(first.get(), second.get()));
    }
}

void everyType(PB_STORE *s)
{
    stable<IN_OPTIONS>(s, inOptionsRestore, [](IN_OPTIONS *o, int f) { return inOptionsStore(o, f); }, false);
    stable<IN_DNS_OPTIONS>(
        s, inDnsOptionsRestore, [](IN_DNS_OPTIONS *o, int f) { return inDnsOptionsStore(o, f != 0); }, false);
    stable<IN_TCP_OPTIONS>(s, inTcpOptionsRestore, [](IN_TCP_OPTIONS *o, int f) { return inTcpOptionsStore(o, f); },
                           false);
    stable<IN_UDP_OPTIONS>(s, inUdpOptionsRestore, [](IN_UDP_OPTIONS *o, int) { return inUdpOptionsStore(o); },
                           false);
    stable<IN_TCP_ADDRESS>(s, inTcpAddressTryRestore, [](IN_TCP_ADDRESS *a, int) { return inTcpAddressStore(a); },
                           true);
    stable<IN_UDP_ADDRESS>(s, inUdpAddressTryRestore, [](IN_UDP_ADDRESS *a, int) { return inUdpAddressStore(a); },
                           true);
    stable<IN_TCP_ADDRESS_PAIR>(
        s, inTcpAddressPairTryRestore, [](IN_TCP_ADDRESS_PAIR *p, int) { return inTcpAddressPairStore(p); }, true);
    stable<IN_TCP_PORT_RANGE>(
        s, inTcpPortRangeTryRestore, [](IN_TCP_PORT_RANGE *r, int) { return inTcpPortRangeStore(r); }, true);
    stable<IN_UDP_PORT_RANGE>(
        s, inUdpPortRangeTryRestore, [](IN_UDP_PORT_RANGE *r, int) { return inUdpPortRangeStore(r); }, true);
    stable<IN_NW_ADDRESS>(s, inNwAddressTryRestore, [](IN_NW_ADDRESS *a, int) { return inNwAddressStore(a); }, true);
    stable<IN_NW_INTERFACE_STATE>(
        s, inNwInterfaceStateRestore, [](IN_NW_INTERFACE_STATE *st, int) { return inNwInterfaceStateStore(st); },
        false);
    stable<MIME_OPTIONS>(s, mimeOptionsRestore, [](MIME_OPTIONS *o, int f) { return mimeOptionsStore(o, f != 0); },
                         false);
    stable<RFC_BASE_OPTIONS>(
        s, rfcBaseOptionsRestore, [](RFC_BASE_OPTIONS *o, int f) { return rfcBaseOptionsStore(o, f != 0); }, false);
    stable<RFC_QUOTED_PRINTABLE_OPTIONS>(
        s, rfcQuotedPrintableOptionsRestore,
        [](RFC_QUOTED_PRINTABLE_OPTIONS *o, int f) { return rfcQuotedPrintableOptionsStore(o, f != 0); }, false);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The enumerations and flag sets that the texts name exist only in started modules.
    check(rfcModule()->startup() && inModule()->startup() && mimeModule()->startup());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    pb::Ref<PB_STRING> text(pbStringCreateFromUtf8(data, static_cast<PB_INT>(size)));
    pb::Ref<PB_STORE> store(pbStoreTryDecodeJson(text.get(), nullptr));
    if (!store)
        return 0;
    everyType(store.get());
    for (PB_INT i = 0; i < pbStoreLength(store.get()); ++i) {
        pb::Ref<PB_STORE> sub(pbStoreStoreAt(store.get(), i));
        if (sub)
            everyType(sub.get());
    }
    return 0;
}
