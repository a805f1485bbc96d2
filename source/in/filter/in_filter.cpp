#include "in/filter/in_filter.h"

#include "cs/cs_sort_backend.h"
#include "in/filter/in_filter_address_set.hpp"
#include "in/filter/in_filter_imp.hpp"
#include "in/in_module.h"
#include "pb/pb_ref.hpp"

// Every check reads imp; the padding keeps it off the lines of the reference count, which holders on
// other threads change, and of whatever the allocator puts next.
struct IN_FILTER {
    PB___OBJ_HEADER header;
    char apart[in_imp::kFilterLine];
    IN___FILTER_IMP *imp;
    char apart2[in_imp::kFilterLine];
};

namespace {

void filterFree(PB_OBJ *o)
{
    auto *f = reinterpret_cast<IN_FILTER *>(o);
    in_imp::filterImpHalt(f->imp);
    pbObjClear(&f->imp);
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_FILTER, &in___module, "IN_FILTER", filterFree, nullptr, nullptr);
PB_TYPE_DEFINE(inFilter, IN_FILTER, in___sort_IN_FILTER)

IN_FILTER *inFilterCreate(IN_FILTER_OPTIONS *options, TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(options);
    auto *f = static_cast<IN_FILTER *>(pb___ObjCreate(sizeof(IN_FILTER), &in___sort_IN_FILTER));
    f->imp = in_imp::filterImpCreate(options, optionalAnchor);
    return f;
}

IN_FILTER_OPTIONS *inFilterOptions(IN_FILTER *filter)
{
    PB_ASSERT(filter);
    return in_imp::filterImpOptions(filter->imp);
}

void inFilterSetOptions(IN_FILTER *filter, IN_FILTER_OPTIONS *options)
{
    PB_ASSERT(filter);
    in_imp::filterImpSetOptions(filter->imp, options);
}

PB_BOOL inFilterCheck(IN_FILTER *filter, IN_ADDRESS *address)
{
    PB_ASSERT(filter);
    return in_imp::filterImpCheck(filter->imp, address) ? PB_TRUE : PB_FALSE;
}

PB_BOOL inFilterCheckTcpAddress(IN_FILTER *filter, IN_TCP_ADDRESS *tcpAddress)
{
    PB_ASSERT(filter);
    pb::Ref<IN_ADDRESS> address(inTcpAddressAddress(tcpAddress));
    return inFilterCheck(filter, address.get());
}

PB_BOOL inFilterCheckUdpAddress(IN_FILTER *filter, IN_UDP_ADDRESS *udpAddress)
{
    PB_ASSERT(filter);
    pb::Ref<IN_ADDRESS> address(inUdpAddressAddress(udpAddress));
    return inFilterCheck(filter, address.get());
}

void inFilterTraceCompleteAnchor(IN_FILTER *filter, TR_ANCHOR *anchor)
{
    PB_ASSERT(filter);
    in_imp::filterImpTraceCompleteAnchor(filter->imp, anchor);
}

PB_BOOL in___FilterCheckLiteral(IN_FILTER *filter, IN_ADDRESS *address)
{
    PB_ASSERT(filter);
    return in_imp::filterImpCheckLiteral(filter->imp, address) ? PB_TRUE : PB_FALSE;
}

void in___FilterAddressSet(IN_FILTER *filter, PB_VECTOR **addresses, PB_VECTOR **matchingBits)
{
    PB_ASSERT(filter);
    in_imp::filterImpAddressSet(filter->imp, addresses, matchingBits);
}

PB_INT in___FilterRebuildsCompleted(IN_FILTER *filter)
{
    PB_ASSERT(filter);
    return in_imp::filterImpRebuildsCompleted(filter->imp);
}

void in___FilterRebuildAddSignalable(IN_FILTER *filter, PB_SIGNALABLE *signalable)
{
    PB_ASSERT(filter);
    in_imp::filterImpRebuildAddSignalable(filter->imp, signalable);
}

void in___FilterRebuildDelSignalable(IN_FILTER *filter, PB_SIGNALABLE *signalable)
{
    PB_ASSERT(filter);
    in_imp::filterImpRebuildDelSignalable(filter->imp, signalable);
}

PB_INT in___FilterUpdateRegistrations(IN_FILTER *filter)
{
    PB_ASSERT(filter);
    return in_imp::filterImpUpdateRegistrations(filter->imp);
}

// The configuration system's callbacks; the closure is unused.
namespace {

CS_SORT_BACKEND *backend = nullptr;

pb::Ref<IN_FILTER_OPTIONS> optionsFrom(PB_STORE *config)
{
    return pb::Ref<IN_FILTER_OPTIONS>(config ? inFilterOptionsRestore(config) : inFilterOptionsCreate());
}

PB_BOOL storeDefaults(PB_INT flags) { return (flags & CS_CONFIG_FLAG_STORE_DEFAULTS) ? PB_TRUE : PB_FALSE; }

PB_OBJ *in___FilterTryCreateFunc(void *, PB_STORE *config, TR_ANCHOR *anchor)
{
    return inFilterObj(inFilterCreate(optionsFrom(config).get(), anchor));
}

PB_STORE *in___FilterConfigFunc(void *, PB_OBJ *object, PB_INT flags)
{
    pb::Ref<IN_FILTER_OPTIONS> options(inFilterOptions(inFilterFrom(object)));
    return inFilterOptionsStore(options.get(), storeDefaults(flags));
}

void in___FilterSetConfigFunc(void *, PB_OBJ *object, PB_STORE *config)
{
    inFilterSetOptions(inFilterFrom(object), optionsFrom(config).get());
}

PB_STORE *in___FilterNormalizeConfigFunc(void *, PB_STORE *config, PB_INT flags)
{
    return inFilterOptionsStore(optionsFrom(config).get(), storeDefaults(flags));
}

void in___FilterTraceCompleteAnchorFunc(void *, PB_OBJ *object, TR_ANCHOR *anchor)
{
    inFilterTraceCompleteAnchor(inFilterFrom(object), anchor);
}

} // namespace

void in___FilterCsStartup(void)
{
    PB_ASSERT(!backend);
    backend = csSortBackendCreate(inFilterSort(), in___FilterTryCreateFunc, in___FilterConfigFunc, in___FilterSetConfigFunc,
                                  in___FilterNormalizeConfigFunc, nullptr, in___FilterTraceCompleteAnchorFunc, nullptr);
}

void in___FilterCsShutdown(void) { pbObjClear(&backend); }
