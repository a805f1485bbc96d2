#include "in/map_static/in_map_static_options.h"

#include "in/base/in_address.h"
#include "in/dns/in_dns_idna.h"
#include "in/in_module.h"
#include "pb/pb_ref.hpp"

struct IN_MAP_STATIC_OPTIONS {
    PB___OBJ_HEADER header;
    PB_STRING *host; // null: none
    PB_VECTOR *tcp;  // IN_MAP_STATIC_TCP_PORT_MAPPING
    PB_VECTOR *udp;  // IN_MAP_STATIC_UDP_PORT_MAPPING
};

namespace {

void optionsFree(PB_OBJ *o)
{
    auto *p = reinterpret_cast<IN_MAP_STATIC_OPTIONS *>(o);
    pbObjClear(&p->host);
    pbObjClear(&p->tcp);
    pbObjClear(&p->udp);
}

PB_STRING *optionsToString(PB_OBJ *o)
{
    pb::Ref<PB_STORE> store(inMapStaticOptionsStore(reinterpret_cast<IN_MAP_STATIC_OPTIONS *>(o)));
    return pbObjToString(store.get());
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_MAP_STATIC_OPTIONS, &in___module, "IN_MAP_STATIC_OPTIONS", optionsFree, nullptr,
               optionsToString);
PB_TYPE_DEFINE(inMapStaticOptions, IN_MAP_STATIC_OPTIONS, in___sort_IN_MAP_STATIC_OPTIONS)

namespace {

template <class T>
T *retained(T *p)
{
    pbObjRetain(p);
    return p;
}

IN_MAP_STATIC_OPTIONS *writable(IN_MAP_STATIC_OPTIONS **options)
{
    PB_ASSERT(options && *options);
    if (pbObjShared(*options)) {
        IN_MAP_STATIC_OPTIONS *copy = inMapStaticOptionsCreateFrom(*options);
        pbObjRelease(*options);
        *options = copy;
    }
    return *options;
}

IN_MAP_STATIC_OPTIONS *self(IN_MAP_STATIC_OPTIONS *o)
{
    PB_ASSERT(o);
    return o;
}

void checkAll(PB_VECTOR *v, const PB_SORT *sort)
{
    PB_ASSERT(v);
    for (PB_INT i = 0; i < pbVectorLength(v); ++i)
        PB_ASSERT(pbObjSort(pbVectorPeekAt(v, i)) == sort);
}

// Appends every element of the array under key that restore() turns into a mapping, in order.
template <class Restore>
void restoreList(PB_STORE *store, const char *key, PB_VECTOR **into, Restore restore)
{
    pb::Ref<PB_STORE> array(pbStoreStoreCstr(store, key, -1));
    for (PB_INT i = 0; array && i < pbStoreLength(array.get()); ++i) {
        pb::Ref<PB_STORE> element(pbStoreStoreAt(array.get(), i));
        if (!element)
            continue;
        pb::Ref<PB_OBJ> mapping(reinterpret_cast<PB_OBJ *>(restore(element.get())));
        if (mapping)
            pbVectorAppendObj(into, mapping.get());
    }
}

template <class Store>
void storeList(PB_STORE **store, const char *key, PB_VECTOR *v, Store storeOne)
{
    pb::Ref<PB_STORE> array(pbStoreCreate());
    for (PB_INT i = 0; i < pbVectorLength(v); ++i) {
        pb::Ref<PB_STORE> element(storeOne(pbVectorPeekAt(v, i)));
        pbStoreAppendStore(&array, element.get());
    }
    pbStoreSetStoreCstr(store, key, -1, array.get());
}

} // namespace

PB_BOOL in___MapStaticOptionsHostOk(PB_STRING *host)
{
    PB_ASSERT(host);
    if (inDnsIdnaDomainNameOk(host))
        return PB_TRUE;
    pb::Ref<IN_ADDRESS> address(inAddressTryCreateFromString(host));
    return address ? PB_TRUE : PB_FALSE;
}

IN_MAP_STATIC_OPTIONS *inMapStaticOptionsCreate(void)
{
    auto *o = static_cast<IN_MAP_STATIC_OPTIONS *>(
        pb___ObjCreate(sizeof(IN_MAP_STATIC_OPTIONS), &in___sort_IN_MAP_STATIC_OPTIONS));
    o->tcp = pbVectorCreate();
    o->udp = pbVectorCreate();
    return o;
}

IN_MAP_STATIC_OPTIONS *inMapStaticOptionsCreateFrom(IN_MAP_STATIC_OPTIONS *source)
{
    PB_ASSERT(source);
    auto *o = static_cast<IN_MAP_STATIC_OPTIONS *>(
        pb___ObjCreate(sizeof(IN_MAP_STATIC_OPTIONS), &in___sort_IN_MAP_STATIC_OPTIONS));
    o->host = retained(source->host);
    o->tcp = retained(source->tcp);
    o->udp = retained(source->udp);
    return o;
}

PB_STRING *inMapStaticOptionsHost(IN_MAP_STATIC_OPTIONS *options)
{
    PB_ASSERT(options);
    return retained(options->host);
}

PB_BOOL inMapStaticOptionsHasHost(IN_MAP_STATIC_OPTIONS *options)
{
    PB_ASSERT(options);
    return options->host != nullptr;
}

void inMapStaticOptionsSetHost(IN_MAP_STATIC_OPTIONS **options, PB_STRING *host)
{
    PB_ASSERT(host && in___MapStaticOptionsHostOk(host));
    pbObjSet(&writable(options)->host, host);
}

void inMapStaticOptionsDelHost(IN_MAP_STATIC_OPTIONS **options) { pbObjClear(&writable(options)->host); }

PB_INT inMapStaticOptionsTcpPortMappingsLength(IN_MAP_STATIC_OPTIONS *o) { return pbVectorLength(self(o)->tcp); }
PB_VECTOR *inMapStaticOptionsTcpPortMappingsVector(IN_MAP_STATIC_OPTIONS *o) { return retained(self(o)->tcp); }
void inMapStaticOptionsSetTcpPortMappingsVector(IN_MAP_STATIC_OPTIONS **o, PB_VECTOR *v)
{
    checkAll(v, inMapStaticTcpPortMappingSort());
    pbObjSet(&writable(o)->tcp, v);
}
void inMapStaticOptionsClearTcpPortMappings(IN_MAP_STATIC_OPTIONS **o) { pbVectorClear(&writable(o)->tcp); }
IN_MAP_STATIC_TCP_PORT_MAPPING *inMapStaticOptionsTcpPortMappingAt(IN_MAP_STATIC_OPTIONS *o, PB_INT i)
{
    return inMapStaticTcpPortMappingFrom(pbVectorObjAt(self(o)->tcp, i));
}
void inMapStaticOptionsSetTcpPortMappingAt(IN_MAP_STATIC_OPTIONS **o, PB_INT i, IN_MAP_STATIC_TCP_PORT_MAPPING *m)
{
    PB_ASSERT(m);
    pbVectorSetObjAt(&writable(o)->tcp, i, inMapStaticTcpPortMappingObj(m));
}
void inMapStaticOptionsDelTcpPortMappingAt(IN_MAP_STATIC_OPTIONS **o, PB_INT i) { pbVectorDelAt(&writable(o)->tcp, i); }
void inMapStaticOptionsAppendTcpPortMapping(IN_MAP_STATIC_OPTIONS **o, IN_MAP_STATIC_TCP_PORT_MAPPING *m)
{
    PB_ASSERT(m);
    pbVectorAppendObj(&writable(o)->tcp, inMapStaticTcpPortMappingObj(m));
}
void inMapStaticOptionsPrependTcpPortMapping(IN_MAP_STATIC_OPTIONS **o, IN_MAP_STATIC_TCP_PORT_MAPPING *m)
{
    PB_ASSERT(m);
    pbVectorPrependObj(&writable(o)->tcp, inMapStaticTcpPortMappingObj(m));
}
void inMapStaticOptionsInsertTcpPortMapping(IN_MAP_STATIC_OPTIONS **o, PB_INT i, IN_MAP_STATIC_TCP_PORT_MAPPING *m)
{
    PB_ASSERT(m);
    pbVectorInsertObj(&writable(o)->tcp, i, inMapStaticTcpPortMappingObj(m));
}

PB_INT inMapStaticOptionsUdpPortMappingsLength(IN_MAP_STATIC_OPTIONS *o) { return pbVectorLength(self(o)->udp); }
PB_VECTOR *inMapStaticOptionsUdpPortMappingsVector(IN_MAP_STATIC_OPTIONS *o) { return retained(self(o)->udp); }
void inMapStaticOptionsSetUdpPortMappingsVector(IN_MAP_STATIC_OPTIONS **o, PB_VECTOR *v)
{
    checkAll(v, inMapStaticUdpPortMappingSort());
    pbObjSet(&writable(o)->udp, v);
}
void inMapStaticOptionsClearUdpPortMappings(IN_MAP_STATIC_OPTIONS **o) { pbVectorClear(&writable(o)->udp); }
IN_MAP_STATIC_UDP_PORT_MAPPING *inMapStaticOptionsUdpPortMappingAt(IN_MAP_STATIC_OPTIONS *o, PB_INT i)
{
    return inMapStaticUdpPortMappingFrom(pbVectorObjAt(self(o)->udp, i));
}
void inMapStaticOptionsSetUdpPortMappingAt(IN_MAP_STATIC_OPTIONS **o, PB_INT i, IN_MAP_STATIC_UDP_PORT_MAPPING *m)
{
    PB_ASSERT(m);
    pbVectorSetObjAt(&writable(o)->udp, i, inMapStaticUdpPortMappingObj(m));
}
void inMapStaticOptionsDelUdpPortMappingAt(IN_MAP_STATIC_OPTIONS **o, PB_INT i) { pbVectorDelAt(&writable(o)->udp, i); }
void inMapStaticOptionsAppendUdpPortMapping(IN_MAP_STATIC_OPTIONS **o, IN_MAP_STATIC_UDP_PORT_MAPPING *m)
{
    PB_ASSERT(m);
    pbVectorAppendObj(&writable(o)->udp, inMapStaticUdpPortMappingObj(m));
}
void inMapStaticOptionsPrependUdpPortMapping(IN_MAP_STATIC_OPTIONS **o, IN_MAP_STATIC_UDP_PORT_MAPPING *m)
{
    PB_ASSERT(m);
    pbVectorPrependObj(&writable(o)->udp, inMapStaticUdpPortMappingObj(m));
}
void inMapStaticOptionsInsertUdpPortMapping(IN_MAP_STATIC_OPTIONS **o, PB_INT i, IN_MAP_STATIC_UDP_PORT_MAPPING *m)
{
    PB_ASSERT(m);
    pbVectorInsertObj(&writable(o)->udp, i, inMapStaticUdpPortMappingObj(m));
}


PB_STORE *inMapStaticOptionsStore(IN_MAP_STATIC_OPTIONS *options)
{
    PB_ASSERT(options);
    PB_STORE *store = pbStoreCreate();
    if (options->host)
        pbStoreSetValueCstr(&store, "host", -1, options->host);
    storeList(&store, "tcpPortMappings", options->tcp,
              [](PB_OBJ *m) { return inMapStaticTcpPortMappingStore(inMapStaticTcpPortMappingFrom(m)); });
    storeList(&store, "udpPortMappings", options->udp,
              [](PB_OBJ *m) { return inMapStaticUdpPortMappingStore(inMapStaticUdpPortMappingFrom(m)); });
    return store;
}

IN_MAP_STATIC_OPTIONS *inMapStaticOptionsRestore(PB_STORE *store)
{
    PB_ASSERT(store);
    IN_MAP_STATIC_OPTIONS *o = inMapStaticOptionsCreate();
    pb::Ref<PB_STRING> host(pbStoreValueCstr(store, "host", -1));
    if (host && in___MapStaticOptionsHostOk(host.get()))
        pbObjSet(&o->host, host.get());
    restoreList(store, "tcpPortMappings", &o->tcp, inMapStaticTcpPortMappingTryRestore);
    restoreList(store, "udpPortMappings", &o->udp, inMapStaticUdpPortMappingTryRestore);
    return o;
}
