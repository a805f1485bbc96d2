#include "in/qos/in_qos_options.h"

#include "in/in_module.h"
#include "pb/pb_ref.hpp"

struct IN_QOS_OPTIONS {
    PB___OBJ_HEADER header;
    // In comparison order.
    PB_INT defaults;
    PB_BOOL tosIsDefault;
    PB_INT tos;
    PB_BOOL pcpIsDefault;
    PB_INT pcp;
    PB_BOOL trafficTypeIsDefault;
    PB_INT trafficType;
};

namespace {

PB_INT optionsCompare(PB_OBJ *oa, PB_OBJ *ob)
{
    auto *a = reinterpret_cast<IN_QOS_OPTIONS *>(oa);
    auto *b = reinterpret_cast<IN_QOS_OPTIONS *>(ob);
    const PB_INT fa[] = {a->defaults, a->tosIsDefault, a->tos, a->pcpIsDefault, a->pcp, a->trafficTypeIsDefault, a->trafficType};
    const PB_INT fb[] = {b->defaults, b->tosIsDefault, b->tos, b->pcpIsDefault, b->pcp, b->trafficTypeIsDefault, b->trafficType};
    for (size_t i = 0; i < sizeof fa / sizeof fa[0]; ++i)
        if (fa[i] != fb[i])
            return fa[i] < fb[i] ? -1 : 1;
    return 0;
}

PB_STRING *optionsToString(PB_OBJ *o)
{
    pb::Ref<PB_STORE> store(inQosOptionsStore(reinterpret_cast<IN_QOS_OPTIONS *>(o), PB_TRUE));
    return pbObjToString(store.get());
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_QOS_OPTIONS, &in___module, "IN_QOS_OPTIONS", nullptr, optionsCompare, optionsToString);
PB_TYPE_DEFINE(inQosOptions, IN_QOS_OPTIONS, in___sort_IN_QOS_OPTIONS)

namespace {

IN_QOS_OPTIONS *writable(IN_QOS_OPTIONS **options)
{
    PB_ASSERT(options && *options);
    if (pbObjShared(*options)) {
        IN_QOS_OPTIONS *copy = inQosOptionsCreateFrom(*options);
        pbObjRelease(*options);
        *options = copy;
    }
    return *options;
}

} // namespace

IN_QOS_OPTIONS *inQosOptionsCreate(void)
{
    auto *o = static_cast<IN_QOS_OPTIONS *>(pb___ObjCreate(sizeof(IN_QOS_OPTIONS), &in___sort_IN_QOS_OPTIONS));
    o->defaults = IN_QOS_DEFAULTS_NONE;
    o->tosIsDefault = o->pcpIsDefault = o->trafficTypeIsDefault = PB_TRUE;
    o->tos = in___QosDefaultsLayer3Tos(o->defaults);
    o->pcp = in___QosDefaultsLayer2Pcp(o->defaults);
    o->trafficType = in___QosDefaultsWindowsTrafficType(o->defaults);
    return o;
}

IN_QOS_OPTIONS *inQosOptionsCreateFrom(IN_QOS_OPTIONS *source)
{
    PB_ASSERT(source);
    auto *o = static_cast<IN_QOS_OPTIONS *>(pb___ObjCreateHeaderOnly(sizeof(IN_QOS_OPTIONS), &in___sort_IN_QOS_OPTIONS));
    o->defaults = source->defaults;
    o->tosIsDefault = source->tosIsDefault;
    o->tos = source->tos;
    o->pcpIsDefault = source->pcpIsDefault;
    o->pcp = source->pcp;
    o->trafficTypeIsDefault = source->trafficTypeIsDefault;
    o->trafficType = source->trafficType;
    return o;
}

PB_INT inQosOptionsDefaults(IN_QOS_OPTIONS *options)
{
    PB_ASSERT(options);
    return options->defaults;
}

void inQosOptionsSetDefaults(IN_QOS_OPTIONS **options, PB_INT defaults)
{
    PB_ASSERT(IN_QOS_DEFAULTS_OK(defaults));
    IN_QOS_OPTIONS *o = writable(options);
    o->defaults = defaults;
    if (o->tosIsDefault)
        o->tos = in___QosDefaultsLayer3Tos(defaults);
    if (o->pcpIsDefault)
        o->pcp = in___QosDefaultsLayer2Pcp(defaults);
    if (o->trafficTypeIsDefault)
        o->trafficType = in___QosDefaultsWindowsTrafficType(defaults);
}

PB_INT inQosOptionsLayer3Tos(IN_QOS_OPTIONS *options)
{
    PB_ASSERT(options);
    return options->tos;
}

void inQosOptionsSetLayer3Tos(IN_QOS_OPTIONS **options, PB_INT tos)
{
    IN_QOS_OPTIONS *o = writable(options);
    o->tos = tos & 0xFF;
    o->tosIsDefault = PB_FALSE;
}

PB_BOOL inQosOptionsLayer3TosDefault(IN_QOS_OPTIONS *options)
{
    PB_ASSERT(options);
    return options->tosIsDefault;
}

void inQosOptionsSetLayer3TosDefault(IN_QOS_OPTIONS **options)
{
    IN_QOS_OPTIONS *o = writable(options);
    o->tos = in___QosDefaultsLayer3Tos(o->defaults);
    o->tosIsDefault = PB_TRUE;
}

PB_INT inQosOptionsLayer2Pcp(IN_QOS_OPTIONS *options)
{
    PB_ASSERT(options);
    return options->pcp;
}

void inQosOptionsSetLayer2Pcp(IN_QOS_OPTIONS **options, PB_INT pcp)
{
    PB_ASSERT(IN_QOS_LAYER2_PCP_OK(pcp));
    IN_QOS_OPTIONS *o = writable(options);
    o->pcp = pcp;
    o->pcpIsDefault = PB_FALSE;
}

PB_BOOL inQosOptionsLayer2PcpDefault(IN_QOS_OPTIONS *options)
{
    PB_ASSERT(options);
    return options->pcpIsDefault;
}

void inQosOptionsSetLayer2PcpDefault(IN_QOS_OPTIONS **options)
{
    IN_QOS_OPTIONS *o = writable(options);
    o->pcp = in___QosDefaultsLayer2Pcp(o->defaults);
    o->pcpIsDefault = PB_TRUE;
}

PB_INT inQosOptionsWindowsTrafficType(IN_QOS_OPTIONS *options)
{
    PB_ASSERT(options);
    return options->trafficType;
}

void inQosOptionsSetWindowsTrafficType(IN_QOS_OPTIONS **options, PB_INT trafficType)
{
    PB_ASSERT(IN_QOS_WINDOWS_TRAFFIC_TYPE_OK(trafficType));
    IN_QOS_OPTIONS *o = writable(options);
    o->trafficType = trafficType;
    o->trafficTypeIsDefault = PB_FALSE;
}

PB_BOOL inQosOptionsWindowsTrafficTypeDefault(IN_QOS_OPTIONS *options)
{
    PB_ASSERT(options);
    return options->trafficTypeIsDefault;
}

void inQosOptionsSetWindowsTrafficTypeDefault(IN_QOS_OPTIONS **options)
{
    IN_QOS_OPTIONS *o = writable(options);
    o->trafficType = in___QosDefaultsWindowsTrafficType(o->defaults);
    o->trafficTypeIsDefault = PB_TRUE;
}

PB_STORE *inQosOptionsStore(IN_QOS_OPTIONS *options, PB_BOOL storeDefaults)
{
    PB_ASSERT(options);
    PB_STORE *store = pbStoreCreate();
    pbStoreSetValueCstr(&store, "defaults", -1, pb::Ref<PB_STRING>(inQosDefaultsToString(options->defaults)).get());
    if (!options->tosIsDefault || storeDefaults)
        pbStoreSetValueCstr(&store, "layer3Tos", -1,
                            pb::Ref<PB_STRING>(pbStringCreateFormatCstr("0x%02!16i", -1, options->tos)).get());
    if (!options->pcpIsDefault || storeDefaults)
        pbStoreSetValueCstr(&store, "layer2Pcp", -1, pb::Ref<PB_STRING>(inQosLayer2PcpToString(options->pcp)).get());
    if (!options->trafficTypeIsDefault || storeDefaults)
        pbStoreSetValueCstr(&store, "windowsTrafficType", -1,
                            pb::Ref<PB_STRING>(inQosWindowsTrafficTypeToString(options->trafficType)).get());
    return store;
}

IN_QOS_OPTIONS *inQosOptionsRestore(PB_STORE *store)
{
    PB_ASSERT(store);
    pb::Ref<IN_QOS_OPTIONS> o(inQosOptionsCreate());
    // The class first, so that the markings still at their default follow it.
    if (pb::Ref<PB_STRING> text(pbStoreValueCstr(store, "defaults", -1)); text) {
        const PB_INT d = inQosDefaultsFromString(text.get());
        if (IN_QOS_DEFAULTS_OK(d))
            inQosOptionsSetDefaults(&o, d);
    }
    PB_INT tos = -1;
    if (pbStoreValueIntCstr(store, &tos, "layer3Tos", -1) && tos >= 0 && tos <= 255)
        inQosOptionsSetLayer3Tos(&o, tos);
    if (pb::Ref<PB_STRING> text(pbStoreValueCstr(store, "layer2Pcp", -1)); text) {
        const PB_INT p = inQosLayer2PcpFromString(text.get());
        if (IN_QOS_LAYER2_PCP_OK(p))
            inQosOptionsSetLayer2Pcp(&o, p);
    }
    if (pb::Ref<PB_STRING> text(pbStoreValueCstr(store, "windowsTrafficType", -1)); text) {
        const PB_INT t = inQosWindowsTrafficTypeFromString(text.get());
        if (IN_QOS_WINDOWS_TRAFFIC_TYPE_OK(t))
            inQosOptionsSetWindowsTrafficType(&o, t);
    }
    return o.detach();
}
