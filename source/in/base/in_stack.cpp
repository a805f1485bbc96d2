#include "in/base/in_stack.h"

#include "cs/cs_status_reporter.h"
#include "in/dns/in_dns_idna.h"
#include "in/dns/in_dns_options.h"
#include "in/dns/in_dns_query_imp.hpp"
#include "in/imp/in_imp_dns.h"
#include "in/in_module.h"
#include "in/nw/in_nw_interfaces.h"
#include "in/nw/in_nw_interface_state.h"
#include "in/tcp/in_tcp_options.h"
#include "pb/pb_dict.h"
#include "pb/pb_mem.h"
#include "pb/pb_monitor.h"
#include "pb/pb_priority_map.h"
#include "pb/pb_process.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_signal.h"
#include "pb/pb_timer.h"
#include "pb/pb_timestamp.h"

struct IN___STACK_IMP {
    PB___OBJ_HEADER header;
    TR_STREAM *stream;
    TR_STREAM *interfacesStream;
    CS_STATUS_REPORTER *reporter;
    PB_PROCESS *process;
    PB_SIGNALABLE *signalable;
    PB_TIMER *timer;
    PB_MONITOR *monitor;
    // Guarded by monitor.
    PB_SIGNAL *updateSignal;
    IN_OPTIONS *requestedOptions;
    IN_OPTIONS *appliedOptions;
    IN_ADDRESS *address;
    IN_NW_INTERFACE *primaryInterface;
    PB_VECTOR *interfaces;
    PB_BOOL up;
    PB_DICT *blacklist;            // IN_TCP_ADDRESS -> itself
    PB_PRIORITY_MAP *blacklistExpiry; // IN_TCP_ADDRESS by expiry
    PB_VECTOR *pendingQueries;     // query implementations of all three kinds
    PB_PRIORITY_MAP *queryExpiry;  // ended query implementations by expiry
    PB_DICT *addressesQueries;     // PB_STRING -> IN___DNS_QUERY_ADDRESSES_IMP
    PB_DICT *domainNamesQueries;   // IN_ADDRESS -> IN___DNS_QUERY_DOMAIN_NAMES_IMP
    PB_DICT *srvQueries;           // PB_STRING -> IN___DNS_QUERY_SRV_IMP
};

struct IN_STACK {
    PB___OBJ_HEADER header;
    IN___STACK_IMP *imp;
};

namespace {

void stackImpFree(PB_OBJ *obj)
{
    auto *imp = reinterpret_cast<IN___STACK_IMP *>(obj);
    pbObjClear(&imp->srvQueries);
    pbObjClear(&imp->domainNamesQueries);
    pbObjClear(&imp->addressesQueries);
    pbObjClear(&imp->queryExpiry);
    pbObjClear(&imp->pendingQueries);
    pbObjClear(&imp->blacklistExpiry);
    pbObjClear(&imp->blacklist);
    pbObjClear(&imp->interfaces);
    pbObjClear(&imp->primaryInterface);
    pbObjClear(&imp->address);
    pbObjClear(&imp->appliedOptions);
    pbObjClear(&imp->requestedOptions);
    pbObjClear(&imp->updateSignal);
    pbObjClear(&imp->monitor);
    pbObjClear(&imp->timer);
    pbObjClear(&imp->signalable);
    pbObjClear(&imp->process);
    pbObjClear(&imp->reporter);
    pbObjClear(&imp->interfacesStream);
    pbObjClear(&imp->stream);
}

void stackFree(PB_OBJ *obj);

} // namespace

PB_SORT_DEFINE(in___sort_IN___STACK_IMP, &in___module, "IN___STACK_IMP", stackImpFree, nullptr, nullptr);
PB_SORT_DEFINE(in___sort_IN_STACK, &in___module, "IN_STACK", stackFree, nullptr, nullptr);
PB_TYPE_DEFINE(inStack, IN_STACK, in___sort_IN_STACK)

namespace {

enum QueryKind { kindAddresses = 1, kindDomainNames = 2, kindSrv = 4 };

in_imp::DnsQueryImp *core(PB_OBJ *imp) { return reinterpret_cast<in_imp::DnsQueryImp *>(imp); }

int kindOf(PB_OBJ *imp)
{
    const PB_SORT *sort = pbObjSort(imp);
    if (sort == in___DnsQueryAddressesImpSort())
        return kindAddresses;
    if (sort == in___DnsQueryDomainNamesImpSort())
        return kindDomainNames;
    return kindSrv;
}

PB_DICT **dictOf(IN___STACK_IMP *imp, int kind)
{
    return kind == kindAddresses ? &imp->addressesQueries : kind == kindDomainNames ? &imp->domainNamesQueries : &imp->srvQueries;
}

// Drops the dictionary entry of a query implementation, when it is still the one listed for its key.
void forgetLocked(IN___STACK_IMP *imp, PB_OBJ *query)
{
    PB_DICT **dict = dictOf(imp, kindOf(query));
    PB_OBJ *key = core(query)->key;
    pb::Ref<PB_OBJ> listed(pbDictObjKey(*dict, key));
    if (listed.get() == query)
        pbDictDelObjKey(dict, key);
}

void errorSet(PB_OBJ *query)
{
    switch (kindOf(query)) {
    case kindAddresses: in___DnsQueryAddressesImpErrorSet(reinterpret_cast<IN___DNS_QUERY_ADDRESSES_IMP *>(query)); break;
    case kindDomainNames: in___DnsQueryDomainNamesImpErrorSet(reinterpret_cast<IN___DNS_QUERY_DOMAIN_NAMES_IMP *>(query)); break;
    default: in___DnsQuerySrvImpErrorSet(reinterpret_cast<IN___DNS_QUERY_SRV_IMP *>(query)); break;
    }
}

bool sameInterfaces(PB_VECTOR *a, PB_VECTOR *b)
{
    const PB_INT n = pbVectorLength(a);
    if (n != pbVectorLength(b))
        return false;
    for (PB_INT i = 0; i < n; ++i)
        if (pbObjCompare(pbVectorPeekAt(a, i), pbVectorPeekAt(b, i)) != 0)
            return false;
    return true;
}

void processLocked(IN___STACK_IMP *imp)
{
    int flush = 0;
    // 1. Options.
    if (imp->requestedOptions != imp->appliedOptions) {
        if (imp->appliedOptions) {
            pb::Ref<IN_DNS_OPTIONS> before(inOptionsDnsOptions(imp->appliedOptions));
            pb::Ref<IN_DNS_OPTIONS> after(inOptionsDnsOptions(imp->requestedOptions));
            if (inDnsOptionsDisableQueryAddresses(before.get()) != inDnsOptionsDisableQueryAddresses(after.get()))
                flush |= kindAddresses;
            if (inDnsOptionsDisableQueryDomainNames(before.get()) != inDnsOptionsDisableQueryDomainNames(after.get()))
                flush |= kindDomainNames;
            if (inDnsOptionsDisableQuerySrv(before.get()) != inDnsOptionsDisableQuerySrv(after.get()))
                flush |= kindSrv;
        }
        pbObjSet(&imp->appliedOptions, imp->requestedOptions);
        pb::Ref<PB_STORE> stored(inOptionsStore(imp->appliedOptions, 0));
        trStreamSetConfiguration(imp->stream, stored.get());
    }
    // 2.
    in___NwUtilInterfacesUpdateAddSignalable(imp->signalable);
    // 3.
    pb::Ref<IN_ADDRESS> address;
    pb::Ref<IN_NW_INTERFACE> primary;
    pb::Ref<PB_VECTOR> interfaces;
    in___NwUtilFindAddressAndInterface(imp->appliedOptions, imp->address, imp->primaryInterface, &address, &primary,
                                       &interfaces);
    // 4.
    const bool addressChanged = (!address) != (!imp->address) || (address && pbObjCompare(address.get(), imp->address) != 0);
    if (addressChanged)
        flush = kindAddresses | kindDomainNames | kindSrv;
    // 5. Flush.
    if (flush) {
        for (PB_INT i = pbVectorLength(imp->pendingQueries) - 1; i >= 0; --i) {
            pb::Ref<PB_OBJ> query(pbVectorObjAt(imp->pendingQueries, i));
            if (!(kindOf(query.get()) & flush))
                continue;
            errorSet(query.get());
            pbVectorDelAt(&imp->pendingQueries, i);
            forgetLocked(imp, query.get());
        }
        pb::Ref<PB_PRIORITY_MAP> keep(pbPriorityMapCreate());
        PB_INT expiry = 0;
        while (pb::Ref<PB_OBJ> query{pbPriorityMapTakeLowest(&imp->queryExpiry, &expiry)}) {
            if (kindOf(query.get()) & flush)
                forgetLocked(imp, query.get());
            else
                pbPriorityMapSet(&keep, query.get(), expiry);
        }
        pbObjSet(&imp->queryExpiry, keep.get());
    }
    // 6. Address.
    if (addressChanged) {
        pbObjSet(&imp->address, address.get());
        if (address) {
            pb::Ref<PB_STRING> text(inAddressToStringShrink(address.get()));
            csStatusReporterSetItemCstrString(imp->reporter, "inStackAddress", -1, text.get());
        } else {
            csStatusReporterDelItemCstr(imp->reporter, "inStackAddress", -1);
        }
    }
    // 7. Interfaces.
    if (primary.get() != imp->primaryInterface || !sameInterfaces(interfaces.get(), imp->interfaces)) {
        pbObjSet(&imp->primaryInterface, primary.get());
        pbObjSet(&imp->interfaces, interfaces.get());
        pbObjClear(&imp->interfacesStream);
        imp->interfacesStream = trStreamCreateCstr("in___StackImpUpdateInterfaces()", -1);
        {
            pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(imp->stream, 9));
            trAnchorComplete(anchor.get(), imp->interfacesStream);
        }
        if (primary) {
            pb::Ref<TR_ANCHOR> anchor(
                trAnchorCreateWithAnnotationCstr(imp->interfacesStream, 9, "inPrimaryInterface", -1));
            inNwInterfaceTraceCompleteAnchor(primary.get(), anchor.get());
        }
        for (PB_INT i = 0; i < pbVectorLength(interfaces.get()); ++i) {
            pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(imp->interfacesStream, 9));
            inNwInterfaceTraceCompleteAnchor(inNwInterfaceFrom(pbVectorPeekAt(interfaces.get(), i)), anchor.get());
        }
    }
    // 8. Up.
    PB_BOOL up = PB_FALSE;
    for (PB_INT i = 0; i < pbVectorLength(imp->interfaces) && !up; ++i) {
        pb::Ref<IN_NW_INTERFACE_STATE> state(inNwInterfaceState(inNwInterfaceFrom(pbVectorPeekAt(imp->interfaces, i))));
        up = inNwInterfaceStateStatus(state.get()) == IN_NW_INTERFACE_STATUS_UP;
    }
    if (up != imp->up) {
        imp->up = up;
        csStatusReporterSetUp(imp->reporter, up);
    }
    // 9.
    {
        PB_SIGNAL *fired = imp->updateSignal;
        imp->updateSignal = pbSignalCreate();
        pbSignalAssert(fired);
        pbObjRelease(fired);
    }
    // 10. Blacklist expiry.
    PB_INT now = pbTimestamp();
    bool haveBlacklistWake = false;
    PB_INT blacklistWake = 0;
    for (;;) {
        PB_INT expiry = 0;
        pb::Ref<PB_OBJ> entry(pbPriorityMapPeekLowest(imp->blacklistExpiry, &expiry));
        if (!entry)
            break;
        if (now < expiry) {
            haveBlacklistWake = true;
            blacklistWake = expiry;
            break;
        }
        pbPriorityMapDel(&imp->blacklistExpiry, entry.get());
        pbDictDelObjKey(&imp->blacklist, entry.get());
    }
    // 11. Query bookkeeping.
    now = pbTimestamp();
    {
        pb::Ref<IN_DNS_OPTIONS> dns(inOptionsDnsOptions(imp->appliedOptions));
        const PB_INT positive = inDnsOptionsCacheTimeout(dns.get());
        const PB_INT negative = inDnsOptionsNegativeCacheTimeout(dns.get());
        for (PB_INT i = pbVectorLength(imp->pendingQueries) - 1; i >= 0; --i) {
            PB_OBJ *query = pbVectorPeekAt(imp->pendingQueries, i);
            // The end first: an error set between two reads the other way round was filed as a success.
            if (!in_imp::dnsQueryImpEnd(core(query)))
                continue;
            const bool failed = in_imp::dnsQueryImpError(core(query));
            pbPriorityMapSet(&imp->queryExpiry, query, pbIntAddSaturating(now, failed ? negative : positive));
            pbVectorDelAt(&imp->pendingQueries, i);
        }
    }
    // 12. Cache expiry.
    bool haveCacheWake = false;
    PB_INT cacheWake = 0;
    for (;;) {
        PB_INT expiry = 0;
        pb::Ref<PB_OBJ> query(pbPriorityMapPeekLowest(imp->queryExpiry, &expiry));
        if (!query)
            break;
        if (now < expiry) {
            haveCacheWake = true;
            cacheWake = expiry;
            break;
        }
        pbPriorityMapDel(&imp->queryExpiry, query.get());
        forgetLocked(imp, query.get());
    }
    // 13. Timer.
    if (haveBlacklistWake || haveCacheWake) {
        PB_INT wake = haveBlacklistWake && haveCacheWake ? pbIntMin(blacklistWake, cacheWake)
                      : haveBlacklistWake                ? blacklistWake
                                                         : cacheWake;
        pbTimerSchedule(imp->timer, pbIntMax(0, pbIntSubSaturating(wake, pbTimestamp())));
    }
}

void in___StackImpProcessFunc(PB_OBJ *obj)
{
    auto *imp = reinterpret_cast<IN___STACK_IMP *>(obj);
    pb::MonitorGuard lock(imp->monitor);
    processLocked(imp);
}

void stackFree(PB_OBJ *obj)
{
    auto *stack = reinterpret_cast<IN_STACK *>(obj);
    IN___STACK_IMP *imp = stack->imp;
    trStreamTextCstr(imp->stream, "[in___StackImpHalt()]", -1);
    pbTimerUnschedule(imp->timer);
    pbProcessHalt(imp->process);
    // A run in progress may register with the interfaces once more: stop watching only after it, here
    // while the module (and its interface list) is certainly still up. Query implementations may keep
    // the signalable, which now schedules a halted process and so does nothing.
    pb___ProcessEndWait(imp->process);
    in___NwUtilInterfacesUpdateDelSignalable(imp->signalable);
    pbObjClear(&stack->imp);
}

IN___STACK_IMP *impOf(IN_STACK *stack)
{
    PB_ASSERT(stack);
    return stack->imp;
}

} // namespace

IN_STACK *inStackCreate(IN_OPTIONS *options, TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(options);
    auto *imp = static_cast<IN___STACK_IMP *>(pb___ObjCreate(sizeof(IN___STACK_IMP), &in___sort_IN___STACK_IMP));
    imp->stream = trStreamCreateCstr("IN_STACK", -1);
    if (optionalAnchor)
        trAnchorComplete(optionalAnchor, imp->stream);
    {
        pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(imp->stream, 9));
        imp->reporter = csStatusReporterCreate(anchor.get());
    }
    csStatusReporterSetUp(imp->reporter, PB_FALSE);
    imp->process = pb___ProcessCreate(0, in___StackImpProcessFunc, reinterpret_cast<PB_OBJ *>(imp), "in___StackImpProcessFunc");
    imp->signalable = pbSignalableCreateWithProcess(imp->process);
    imp->timer = pbTimerCreate(imp->process);
    imp->monitor = pbMonitorCreate();
    imp->updateSignal = pbSignalCreate();
    pbObjSet(&imp->requestedOptions, options);
    imp->interfaces = pbVectorCreate();
    imp->blacklist = pbDictCreate();
    imp->blacklistExpiry = pbPriorityMapCreate();
    imp->pendingQueries = pbVectorCreate();
    imp->queryExpiry = pbPriorityMapCreate();
    imp->addressesQueries = pbDictCreate();
    imp->domainNamesQueries = pbDictCreate();
    imp->srvQueries = pbDictCreate();
    auto *stack = static_cast<IN_STACK *>(pb___ObjCreate(sizeof(IN_STACK), &in___sort_IN_STACK));
    stack->imp = imp;
    {
        pb::MonitorGuard lock(imp->monitor);
        processLocked(imp);
    }
    return stack;
}

IN_OPTIONS *inStackOptions(IN_STACK *stack)
{
    IN___STACK_IMP *imp = impOf(stack);
    pb::MonitorGuard lock(imp->monitor);
    pbObjRetain(imp->requestedOptions);
    return imp->requestedOptions;
}

void inStackSetOptions(IN_STACK *stack, IN_OPTIONS *options)
{
    PB_ASSERT(options);
    IN___STACK_IMP *imp = impOf(stack);
    {
        pb::MonitorGuard lock(imp->monitor);
        pbObjSet(&imp->requestedOptions, options);
    }
    pbProcessSchedule(imp->process);
}

IN_ADDRESS *inStackAddress(IN_STACK *stack)
{
    IN___STACK_IMP *imp = impOf(stack);
    pb::MonitorGuard lock(imp->monitor);
    pbObjRetain(imp->address);
    return imp->address;
}

PB_BOOL inStackHasAddress(IN_STACK *stack)
{
    IN___STACK_IMP *imp = impOf(stack);
    pb::MonitorGuard lock(imp->monitor);
    return imp->address != nullptr;
}

IN_NW_INTERFACE *inStackPrimaryInterface(IN_STACK *stack)
{
    IN___STACK_IMP *imp = impOf(stack);
    pb::MonitorGuard lock(imp->monitor);
    pbObjRetain(imp->primaryInterface);
    return imp->primaryInterface;
}

PB_BOOL inStackHasPrimaryInterface(IN_STACK *stack)
{
    IN___STACK_IMP *imp = impOf(stack);
    pb::MonitorGuard lock(imp->monitor);
    return imp->primaryInterface != nullptr;
}

PB_VECTOR *inStackInterfacesVector(IN_STACK *stack)
{
    IN___STACK_IMP *imp = impOf(stack);
    pb::MonitorGuard lock(imp->monitor);
    pbObjRetain(imp->interfaces);
    return imp->interfaces;
}

PB_BOOL inStackUp(IN_STACK *stack)
{
    IN___STACK_IMP *imp = impOf(stack);
    pb::MonitorGuard lock(imp->monitor);
    return imp->up;
}

void inStackConfiguration(IN_STACK *stack, IN_OPTIONS **options, IN_ADDRESS **address, IN_NW_INTERFACE **primaryInterface,
                          PB_VECTOR **interfaces, PB_BOOL *up)
{
    IN___STACK_IMP *imp = impOf(stack);
    pb::MonitorGuard lock(imp->monitor);
    if (options)
        pbObjSet(options, imp->requestedOptions);
    if (address)
        pbObjSet(address, imp->address);
    if (primaryInterface)
        pbObjSet(primaryInterface, imp->primaryInterface);
    if (interfaces)
        pbObjSet(interfaces, imp->interfaces);
    if (up)
        *up = imp->up;
}

void inStackUpdateAddSignalable(IN_STACK *stack, PB_SIGNALABLE *signalable)
{
    IN___STACK_IMP *imp = impOf(stack);
    pb::MonitorGuard lock(imp->monitor);
    pbSignalAddSignalable(imp->updateSignal, signalable);
}

void inStackUpdateDelSignalable(IN_STACK *stack, PB_SIGNALABLE *signalable)
{
    IN___STACK_IMP *imp = impOf(stack);
    pb::MonitorGuard lock(imp->monitor);
    pbSignalDelSignalable(imp->updateSignal, signalable);
}

void inStackTraceCompleteAnchor(IN_STACK *stack, TR_ANCHOR *anchor)
{
    PB_ASSERT(anchor);
    trAnchorComplete(anchor, impOf(stack)->stream);
}

PB_STORE *inStackCsStatus(IN_STACK *stack) { return csStatusReporterStatus(impOf(stack)->reporter); }

namespace {

// The shared part of the three questions. Returns the implementation (a new reference) and whether
// the caller must start it after leaving the monitor.
template <class IMP>
IMP *stackDnsQuery(IN___STACK_IMP *imp, int kind, PB_OBJ *key, TR_ANCHOR *anchor, bool &start,
                   IMP *(*create)(IN_DNS_OPTIONS *, PB_OBJ *, TR_ANCHOR *))
{
    pb::MonitorGuard lock(imp->monitor);
    PB_DICT **dict = dictOf(imp, kind);
    if (PB_OBJ *found = pbDictObjKey(*dict, key)) {
        if (anchor)
            in_imp::dnsQueryImpTraceCompleteAnchor(core(found), anchor);
        start = false;
        return reinterpret_cast<IMP *>(found);
    }
    pb::Ref<IN_DNS_OPTIONS> dns(inOptionsDnsOptions(imp->appliedOptions));
    IMP *query = create(dns.get(), key, anchor);
    // Told after the end signal: a caller waiting for the result wakes before the stack runs.
    in_imp::dnsQueryImpSetOwner(core(reinterpret_cast<PB_OBJ *>(query)), imp->signalable);
    pbDictSetObjKey(dict, key, reinterpret_cast<PB_OBJ *>(query));
    pbVectorAppendObj(&imp->pendingQueries, reinterpret_cast<PB_OBJ *>(query));
    const bool disabled = kind == kindAddresses     ? inDnsOptionsDisableQueryAddresses(dns.get())
                          : kind == kindDomainNames ? inDnsOptionsDisableQueryDomainNames(dns.get())
                                                    : inDnsOptionsDisableQuerySrv(dns.get());
    if (disabled)
        errorSet(reinterpret_cast<PB_OBJ *>(query));
    start = !disabled;
    return query;
}

} // namespace

IN___DNS_QUERY_ADDRESSES_IMP *in___StackDnsQueryAddresses(IN_STACK *stack, PB_STRING *domainName, TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(domainName);
    bool start = false;
    auto *query = stackDnsQuery<IN___DNS_QUERY_ADDRESSES_IMP>(
        impOf(stack), kindAddresses, reinterpret_cast<PB_OBJ *>(domainName), optionalAnchor, start,
        [](IN_DNS_OPTIONS *o, PB_OBJ *k, TR_ANCHOR *a) {
            return in___DnsQueryAddressesImpCreate(o, reinterpret_cast<PB_STRING *>(k), a);
        });
    if (start)
        in___ImpDnsQueryAddresses(query);
    return query;
}

IN___DNS_QUERY_DOMAIN_NAMES_IMP *in___StackDnsQueryDomainNames(IN_STACK *stack, IN_ADDRESS *address, TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(address);
    bool start = false;
    auto *query = stackDnsQuery<IN___DNS_QUERY_DOMAIN_NAMES_IMP>(
        impOf(stack), kindDomainNames, reinterpret_cast<PB_OBJ *>(address), optionalAnchor, start,
        [](IN_DNS_OPTIONS *o, PB_OBJ *k, TR_ANCHOR *a) {
            return in___DnsQueryDomainNamesImpCreate(o, reinterpret_cast<IN_ADDRESS *>(k), a);
        });
    if (start)
        in___ImpDnsQueryDomainNames(query);
    return query;
}

IN___DNS_QUERY_SRV_IMP *in___StackDnsQuerySrv(IN_STACK *stack, PB_STRING *service, TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(service);
    bool start = false;
    auto *query = stackDnsQuery<IN___DNS_QUERY_SRV_IMP>(
        impOf(stack), kindSrv, reinterpret_cast<PB_OBJ *>(service), optionalAnchor, start,
        [](IN_DNS_OPTIONS *o, PB_OBJ *k, TR_ANCHOR *a) {
            return in___DnsQuerySrvImpCreate(o, reinterpret_cast<PB_STRING *>(k), a);
        });
    if (start)
        in___ImpDnsQuerySrv(query);
    return query;
}

void in___StackTcpBlacklist(IN_STACK *stack, IN_TCP_ADDRESS *tcpAddress)
{
    PB_ASSERT(tcpAddress);
    IN___STACK_IMP *imp = impOf(stack);
    {
        pb::MonitorGuard lock(imp->monitor);
        pb::Ref<IN_TCP_OPTIONS> tcp(inOptionsTcpOptions(imp->appliedOptions));
        if (!inTcpOptionsBlacklistEnabled(tcp.get()))
            return;
        PB_OBJ *entry = reinterpret_cast<PB_OBJ *>(tcpAddress);
        pbDictSetObjKey(&imp->blacklist, entry, entry);
        pbPriorityMapSet(&imp->blacklistExpiry, entry,
                         pbIntAddSaturating(pbTimestamp(), inTcpOptionsBlacklistTimeout(tcp.get())));
    }
    pbProcessSchedule(imp->process);
}

PB_BOOL in___StackTcpIsBlacklisted(IN_STACK *stack, IN_TCP_ADDRESS *tcpAddress)
{
    PB_ASSERT(tcpAddress);
    IN___STACK_IMP *imp = impOf(stack);
    pb::MonitorGuard lock(imp->monitor);
    return pbDictHasObjKey(imp->blacklist, reinterpret_cast<PB_OBJ *>(tcpAddress));
}
