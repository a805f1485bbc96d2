#include "in/filter/in_filter_entry.h"

#include "in/base/in_address.h"
#include "in/dns/in_dns_idna.h"
#include "in/in_module.h"
#include "pb/pb_ref.hpp"

struct IN_FILTER_ENTRY {
    PB___OBJ_HEADER header;
    PB_STRING *host;
    PB_INT flags;
    PB_INT addressVersion; // -1: absent
    PB_INT matchingBits;   // -1: absent
    PB_VECTOR *srvPrefixes; // of PB_STRING, never null
};

namespace {

void entryFree(PB_OBJ *o)
{
    auto *e = reinterpret_cast<IN_FILTER_ENTRY *>(o);
    pbObjClear(&e->host);
    pbObjClear(&e->srvPrefixes);
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_FILTER_ENTRY, &in___module, "IN_FILTER_ENTRY", entryFree, nullptr, nullptr);
PB_TYPE_DEFINE(inFilterEntry, IN_FILTER_ENTRY, in___sort_IN_FILTER_ENTRY)

namespace {

IN_FILTER_ENTRY *writable(IN_FILTER_ENTRY **entry)
{
    PB_ASSERT(entry && *entry);
    if (pbObjShared(*entry)) {
        IN_FILTER_ENTRY *copy = inFilterEntryCreateFrom(*entry);
        pbObjRelease(*entry);
        *entry = copy;
    }
    return *entry;
}

bool prefixOk(PB_STRING *prefix) { return prefix && inDnsIdnaDomainNameOk(prefix); }

} // namespace

PB_BOOL in___FilterEntryHostIsDomainName(PB_STRING *host)
{
    // Host names follow the STD3 rules (letters, digits, hyphens), so a text with blanks or
    // punctuation is no host; SRV prefixes ("_sip._udp") are checked without them.
    return host && in___DnsIdnaDomainNameOk(host, PB_TRUE, PB_TRUE) ? PB_TRUE : PB_FALSE;
}

PB_BOOL in___FilterEntryHostOk(PB_STRING *host)
{
    if (!host)
        return PB_FALSE;
    if (in___FilterEntryHostIsDomainName(host))
        return PB_TRUE;
    pb::Ref<IN_ADDRESS> address(inAddressTryCreateFromString(host));
    return address ? PB_TRUE : PB_FALSE;
}

IN_FILTER_ENTRY *inFilterEntryCreate(PB_STRING *host)
{
    PB_ASSERT(in___FilterEntryHostOk(host));
    auto *e = static_cast<IN_FILTER_ENTRY *>(pb___ObjCreate(sizeof(IN_FILTER_ENTRY), &in___sort_IN_FILTER_ENTRY));
    pbObjSet(&e->host, host);
    e->addressVersion = -1;
    e->matchingBits = -1;
    e->srvPrefixes = pbVectorCreate();
    return e;
}

IN_FILTER_ENTRY *inFilterEntryCreateFrom(IN_FILTER_ENTRY *source)
{
    PB_ASSERT(source);
    auto *e = static_cast<IN_FILTER_ENTRY *>(pb___ObjCreate(sizeof(IN_FILTER_ENTRY), &in___sort_IN_FILTER_ENTRY));
    pbObjSet(&e->host, source->host);
    e->flags = source->flags;
    e->addressVersion = source->addressVersion;
    e->matchingBits = source->matchingBits;
    pbObjSet(&e->srvPrefixes, source->srvPrefixes);
    return e;
}

PB_STRING *inFilterEntryHost(IN_FILTER_ENTRY *entry)
{
    PB_ASSERT(entry);
    pbObjRetain(entry->host);
    return entry->host;
}

void inFilterEntrySetHost(IN_FILTER_ENTRY **entry, PB_STRING *host)
{
    PB_ASSERT(in___FilterEntryHostOk(host));
    pbObjSet(&writable(entry)->host, host);
}

PB_INT inFilterEntryFlags(IN_FILTER_ENTRY *entry)
{
    PB_ASSERT(entry);
    return entry->flags;
}

void inFilterEntrySetFlags(IN_FILTER_ENTRY **entry, PB_INT flags)
{
    writable(entry)->flags = inFilterEntryFlagsNormalize(flags);
}

PB_INT inFilterEntryAddressVersion(IN_FILTER_ENTRY *entry)
{
    PB_ASSERT(entry);
    return entry->addressVersion;
}

PB_BOOL inFilterEntryHasAddressVersion(IN_FILTER_ENTRY *entry)
{
    PB_ASSERT(entry);
    return IN_ADDRESS_VERSION_OK(entry->addressVersion) ? PB_TRUE : PB_FALSE;
}

void inFilterEntrySetAddressVersion(IN_FILTER_ENTRY **entry, PB_INT version)
{
    PB_ASSERT(IN_ADDRESS_VERSION_OK(version));
    writable(entry)->addressVersion = version;
}

void inFilterEntryDelAddressVersion(IN_FILTER_ENTRY **entry) { writable(entry)->addressVersion = -1; }

PB_INT inFilterEntryAddressMatchingBits(IN_FILTER_ENTRY *entry)
{
    PB_ASSERT(entry);
    return entry->matchingBits;
}

PB_BOOL inFilterEntryHasAddressMatchingBits(IN_FILTER_ENTRY *entry)
{
    PB_ASSERT(entry);
    return entry->matchingBits >= 0 ? PB_TRUE : PB_FALSE;
}

void inFilterEntrySetAddressMatchingBits(IN_FILTER_ENTRY **entry, PB_INT bits)
{
    PB_ASSERT(bits >= 0);
    writable(entry)->matchingBits = bits;
}

void inFilterEntryDelAddressMatchingBits(IN_FILTER_ENTRY **entry) { writable(entry)->matchingBits = -1; }

PB_INT inFilterEntryDnsSrvPrefixesLength(IN_FILTER_ENTRY *entry)
{
    PB_ASSERT(entry);
    return pbVectorLength(entry->srvPrefixes);
}

PB_VECTOR *inFilterEntryDnsSrvPrefixesVector(IN_FILTER_ENTRY *entry)
{
    PB_ASSERT(entry);
    pbObjRetain(entry->srvPrefixes);
    return entry->srvPrefixes;
}

void inFilterEntrySetDnsSrvPrefixesVector(IN_FILTER_ENTRY **entry, PB_VECTOR *prefixes)
{
    PB_ASSERT(prefixes);
    for (PB_INT i = 0; i < pbVectorLength(prefixes); ++i) {
        PB_OBJ *p = pbVectorPeekAt(prefixes, i);
        PB_ASSERT(p && pbObjSort(p) == pbStringSort());
        PB_ASSERT(prefixOk(reinterpret_cast<PB_STRING *>(p)));
    }
    pbObjSet(&writable(entry)->srvPrefixes, prefixes);
}

void inFilterEntryClearDnsSrvPrefixes(IN_FILTER_ENTRY **entry) { pbVectorClear(&writable(entry)->srvPrefixes); }

PB_STRING *inFilterEntryDnsSrvPrefixAt(IN_FILTER_ENTRY *entry, PB_INT index)
{
    PB_ASSERT(entry);
    PB_ASSERT(index >= 0 && index < pbVectorLength(entry->srvPrefixes));
    return reinterpret_cast<PB_STRING *>(pbVectorObjAt(entry->srvPrefixes, index));
}

void inFilterEntrySetDnsSrvPrefixAt(IN_FILTER_ENTRY **entry, PB_INT index, PB_STRING *prefix)
{
    PB_ASSERT(prefixOk(prefix));
    IN_FILTER_ENTRY *e = writable(entry);
    PB_ASSERT(index >= 0 && index < pbVectorLength(e->srvPrefixes));
    pbVectorSetObjAt(&e->srvPrefixes, index, reinterpret_cast<PB_OBJ *>(prefix));
}

void inFilterEntryDelDnsSrvPrefixAt(IN_FILTER_ENTRY **entry, PB_INT index)
{
    IN_FILTER_ENTRY *e = writable(entry);
    PB_ASSERT(index >= 0 && index < pbVectorLength(e->srvPrefixes));
    pbVectorDelAt(&e->srvPrefixes, index);
}

void inFilterEntryAppendDnsSrvPrefix(IN_FILTER_ENTRY **entry, PB_STRING *prefix)
{
    PB_ASSERT(prefixOk(prefix));
    pbVectorAppendObj(&writable(entry)->srvPrefixes, reinterpret_cast<PB_OBJ *>(prefix));
}

void inFilterEntryPrependDnsSrvPrefix(IN_FILTER_ENTRY **entry, PB_STRING *prefix)
{
    PB_ASSERT(prefixOk(prefix));
    pbVectorPrependObj(&writable(entry)->srvPrefixes, reinterpret_cast<PB_OBJ *>(prefix));
}

void inFilterEntryInsertDnsSrvPrefix(IN_FILTER_ENTRY **entry, PB_INT index, PB_STRING *prefix)
{
    PB_ASSERT(prefixOk(prefix));
    IN_FILTER_ENTRY *e = writable(entry);
    PB_ASSERT(index >= 0 && index <= pbVectorLength(e->srvPrefixes));
    pbVectorInsertObj(&e->srvPrefixes, index, reinterpret_cast<PB_OBJ *>(prefix));
}

PB_STORE *inFilterEntryStore(IN_FILTER_ENTRY *entry)
{
    PB_ASSERT(entry);
    PB_STORE *store = pbStoreCreate();
    pbStoreSetValueCstr(&store, "host", -1, entry->host);
    pbStoreSetValueCstr(&store, "flags", -1, pb::Ref<PB_STRING>(inFilterEntryFlagsToString(entry->flags)).get());
    if (IN_ADDRESS_VERSION_OK(entry->addressVersion))
        pbStoreSetValueCstr(&store, "addressVersion", -1,
                            pb::Ref<PB_STRING>(inAddressVersionToString(entry->addressVersion)).get());
    if (entry->matchingBits >= 0)
        pbStoreSetValueIntCstr(&store, "addressMatchingBits", -1, entry->matchingBits);
    pb::Ref<PB_STORE> prefixes(pbStoreCreate());
    for (PB_INT i = 0; i < pbVectorLength(entry->srvPrefixes); ++i)
        pbStoreAppendValue(&prefixes, reinterpret_cast<PB_STRING *>(pbVectorPeekAt(entry->srvPrefixes, i)));
    pbStoreSetStoreCstr(&store, "dnsSrvPrefixes", -1, prefixes.get());
    return store;
}

IN_FILTER_ENTRY *inFilterEntryTryRestore(PB_STORE *store)
{
    PB_ASSERT(store);
    pb::Ref<PB_STRING> host(pbStoreValueCstr(store, "host", -1));
    if (!in___FilterEntryHostOk(host.get()))
        return nullptr;
    pb::Ref<IN_FILTER_ENTRY> e(inFilterEntryCreate(host.get()));
    if (pb::Ref<PB_STRING> flags(pbStoreValueCstr(store, "flags", -1)); flags)
        inFilterEntrySetFlags(&e, inFilterEntryFlagsFromString(flags.get()));
    if (pb::Ref<PB_STRING> version(pbStoreValueCstr(store, "addressVersion", -1)); version) {
        const PB_INT v = inAddressVersionFromString(version.get());
        if (IN_ADDRESS_VERSION_OK(v))
            inFilterEntrySetAddressVersion(&e, v);
    }
    PB_INT bits = 0;
    if (pbStoreValueIntCstr(store, &bits, "addressMatchingBits", -1) && bits >= 0)
        inFilterEntrySetAddressMatchingBits(&e, bits);
    if (pb::Ref<PB_STORE> prefixes(pbStoreStoreCstr(store, "dnsSrvPrefixes", -1)); prefixes) {
        for (PB_INT i = 0; i < pbStoreLength(prefixes.get()); ++i) {
            pb::Ref<PB_STRING> p(pbStoreValueAt(prefixes.get(), i));
            if (prefixOk(p.get()))
                inFilterEntryAppendDnsSrvPrefix(&e, p.get());
        }
    }
    return e.detach();
}
