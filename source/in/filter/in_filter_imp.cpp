#include "in/filter/in_filter_imp.hpp"

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

#include "cs/cs_object_observer.h"
#include "in/dns/in_dns_idna.h"
#include "in/dns/in_dns_query_addresses.h"
#include "in/dns/in_dns_query_srv.h"
#include "in/filter/in_filter_address_set.hpp"
#include "in/in_module.h"
#include "pb/pb_boxed_int.h"
#include "pb/pb_dict.h"
#include "pb/pb_process.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_region.h"
#include "pb/pb_signal.h"
#include "pb/pb_timer.h"
#include "tr/tr_stream.h"

// The stack observer's and the stack's update signals are one-shot, and a run cannot tell which of its
// signalables woke the process. So those two get the watch's signalable instead: the watch's process
// notes that one of them fired, then schedules the filter's process, whose next run registers again.
// A run for any other reason (timer, DNS answer, options) registers nothing.
struct IN___FILTER_WATCH {
    PB___OBJ_HEADER header;
    std::atomic<bool> fired{true}; // the first run registers
    pb::Ref<PB_PROCESS> target;
};

PB_SORT_DEFINE(in___sort_IN___FILTER_WATCH, &in___module, "IN___FILTER_WATCH", pb::destroy<IN___FILTER_WATCH>, nullptr, nullptr);

struct IN___FILTER_IMP {
    PB___OBJ_HEADER header;
    pb::Ref<TR_STREAM> stream;
    pb::Ref<PB_PROCESS> isProcess;
    pb::Ref<PB_SIGNALABLE> signalable;
    pb::Ref<IN___FILTER_WATCH> watch;
    pb::Ref<PB_PROCESS> watchProcess;
    pb::Ref<PB_SIGNALABLE> watchSignalable; // registered with the stack observer and the stack
    std::atomic<PB_INT> updateRegistrations{0};
    pb::Ref<PB_TIMER> timer;
    pb::Ref<PB_REGION> region;
    pb::Ref<CS_OBJECT_OBSERVER> stackObserver;
    // Guarded by region.
    pb::Ref<IN_FILTER_OPTIONS> options;         // the last handed in
    pb::Ref<IN_FILTER_OPTIONS> optionsInEffect; // null before the first run
    pb::Ref<IN_STACK> stack;
    pb::Ref<PB_VECTOR> addressesVector;
    pb::Ref<PB_VECTOR> matchingBitsVector;
    pb::Ref<PB_SIGNAL> rebuildSignal;
    PB_INT rebuildsCompleted = 0;
    // The rebuild in progress (buildRebuilding), touched by the process alone.
    bool buildRebuilding = false;
    bool buildFailed = false; // some entry's query failed in this rebuild
    pb::Ref<TR_STREAM> buildStream;
    std::deque<std::pair<pb::Ref<IN_DNS_QUERY_ADDRESSES>, pb::Ref<IN_FILTER_ENTRY>>> buildDnsQueryAddresses;
    std::deque<std::pair<pb::Ref<IN_DNS_QUERY_SRV>, pb::Ref<IN_FILTER_ENTRY>>> buildDnsQuerySrv;
    pb::Ref<PB_VECTOR> buildAddressesVector;
    pb::Ref<PB_VECTOR> buildMatchingBitsVector;
    // What checks read without a lock; replaced by the process only. runMutex keeps the first run,
    // made on the creating thread, apart from a scheduled one while either publishes.
    std::mutex runMutex;
    in_imp::FilterAddressSetCell published;
};

PB_SORT_DEFINE(in___sort_IN___FILTER_IMP, &in___module, "IN___FILTER_IMP", pb::destroy<IN___FILTER_IMP>, nullptr, nullptr);

namespace {

void in___FilterWatchFunc(PB_OBJ *o)
{
    auto *watch = reinterpret_cast<IN___FILTER_WATCH *>(o);
    watch->fired.store(true, std::memory_order_release);
    pbProcessSchedule(watch->target.get());
}

struct Exclusive {
    PB_REGION *r;
    explicit Exclusive(PB_REGION *region) : r(region) { pbRegionEnterExclusive(r); }
    ~Exclusive() { pbRegionLeave(r); }
};

struct Shared {
    PB_REGION *r;
    explicit Shared(PB_REGION *region) : r(region) { pbRegionEnterShared(r); }
    ~Shared() { pbRegionLeave(r); }
};

void dropBuild(IN___FILTER_IMP *imp)
{
    for (auto &[query, entry] : imp->buildDnsQueryAddresses)
        inDnsQueryAddressesEndDelSignalable(query.get(), imp->signalable.get());
    for (auto &[query, entry] : imp->buildDnsQuerySrv)
        inDnsQuerySrvEndDelSignalable(query.get(), imp->signalable.get());
    imp->buildDnsQueryAddresses.clear();
    imp->buildDnsQuerySrv.clear();
    imp->buildAddressesVector.reset();
    imp->buildMatchingBitsVector.reset();
    imp->buildStream.reset();
    imp->buildRebuilding = false;
    imp->buildFailed = false;
}

void appendBuild(IN___FILTER_IMP *imp, IN_ADDRESS *address, PB_INT bits)
{
    pbVectorAppendObj(&imp->buildAddressesVector, inAddressObj(address));
    pb::Ref<PB_BOXED_INT> boxed(pbBoxedIntCreate(bits));
    pbVectorAppendObj(&imp->buildMatchingBitsVector, reinterpret_cast<PB_OBJ *>(boxed.get()));
}

bool versionAgrees(IN_FILTER_ENTRY *entry, IN_ADDRESS *address)
{
    return !inFilterEntryHasAddressVersion(entry) || inFilterEntryAddressVersion(entry) == inAddressVersion(address);
}

void addAddressQuery(IN___FILTER_IMP *imp, PB_STRING *name, IN_FILTER_ENTRY *entry)
{
    pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(imp->buildStream.get(), 9));
    pb::Ref<IN_DNS_QUERY_ADDRESSES> q(inDnsQueryAddressesCreate(imp->stack.get(), name, anchor.get()));
    inDnsQueryAddressesEndAddSignalable(q.get(), imp->signalable.get());
    imp->buildDnsQueryAddresses.emplace_back(std::move(q), pb::retain(entry));
}

void noteFailure(IN___FILTER_IMP *imp, IN_FILTER_ENTRY *entry, const char *what, PB_STRING *name)
{
    // The entry gives nothing until the next rebuild: worth attention.
    imp->buildFailed = true;
    pb::Ref<PB_STRING> host(inFilterEntryHost(entry));
    // "%s" takes a PB_STRING, never a C string.
    pb::Ref<PB_STRING> kind(pbStringCreateFromCstr(what, -1));
    trStreamSetNotable(imp->stream.get());
    trStreamTextFormatCstr(imp->stream.get(),
                           "[in___FilterImpProcessFunc()] %s query for %s of entry %s failed; the entry contributes nothing until the next rebuild",
                           -1, kind.get(), name, host.get());
}

void startRebuild(IN___FILTER_IMP *imp)
{
    dropBuild(imp);
    imp->buildRebuilding = true;
    pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(imp->stream.get(), 9));
    imp->buildStream.reset(trStreamCreateCstr("in___FilterImpRebuild()", -1));
    trAnchorComplete(anchor.get(), imp->buildStream.get());
    pbTimerUnschedule(imp->timer.get());
    imp->buildAddressesVector.reset(pbVectorCreate());
    imp->buildMatchingBitsVector.reset(pbVectorCreate());

    pb::Ref<PB_VECTOR> entries(inFilterOptionsEntriesVector(imp->optionsInEffect.get()));
    for (PB_INT i = 0; i < pbVectorLength(entries.get()); ++i) {
        IN_FILTER_ENTRY *entry = inFilterEntryFrom(pbVectorPeekAt(entries.get(), i));
        const PB_INT flags = inFilterEntryFlags(entry);
        pb::Ref<PB_STRING> host(inFilterEntryHost(entry));
        if (flags & IN_FILTER_ENTRY_FLAG_ADDRESS) {
            pb::Ref<IN_ADDRESS> address(inAddressTryCreateFromString(host.get()));
            if (address && versionAgrees(entry, address.get()))
                appendBuild(imp, address.get(), inFilterEntryAddressMatchingBits(entry));
        }
        if ((flags & IN_FILTER_ENTRY_FLAG_DNS_QUERY_ADDRESSES) && imp->stack && in___FilterEntryHostIsDomainName(host.get()))
            addAddressQuery(imp, host.get(), entry);
        if ((flags & IN_FILTER_ENTRY_FLAG_DNS_QUERY_SRV) && imp->stack) {
            pb::Ref<PB_VECTOR> prefixes(inFilterEntryDnsSrvPrefixesVector(entry));
            for (PB_INT p = 0; p < pbVectorLength(prefixes.get()); ++p) {
                pb::Ref<PB_STRING> name(pbStringCreateFormatCstr("%s.%s", -1, pbVectorPeekAt(prefixes.get(), p), host.get()));
                if (!inDnsIdnaDomainNameOk(name.get()))
                    continue;
                pb::Ref<TR_ANCHOR> qa(trAnchorCreate(imp->buildStream.get(), 9));
                pb::Ref<IN_DNS_QUERY_SRV> q(inDnsQuerySrvCreate(imp->stack.get(), name.get(), qa.get()));
                inDnsQuerySrvEndAddSignalable(q.get(), imp->signalable.get());
                imp->buildDnsQuerySrv.emplace_back(std::move(q), pb::retain(entry));
            }
        }
    }
}

void collect(IN___FILTER_IMP *imp)
{
    while (!imp->buildDnsQuerySrv.empty()) {
        auto [query, entry] = imp->buildDnsQuerySrv.front();
        if (!inDnsQuerySrvEnd(query.get()))
            break;
        imp->buildDnsQuerySrv.pop_front();
        if (inDnsQuerySrvError(query.get())) {
            pb::Ref<PB_STRING> name(inDnsQuerySrvService(query.get()));
            noteFailure(imp, entry.get(), "SRV", name.get());
            continue;
        }
        for (PB_INT i = 0; i < inDnsQuerySrvDataInSrvsLength(query.get()); ++i) {
            pb::Ref<IN_DNS_DATA_IN_SRV> srv(inDnsQuerySrvDataInSrvAt(query.get(), i));
            if (!inDnsDataInSrvHasTarget(srv.get()))
                continue;
            pb::Ref<PB_STRING> target(inDnsDataInSrvTarget(srv.get()));
            if (inDnsIdnaDomainNameOk(target.get()))
                addAddressQuery(imp, target.get(), entry.get());
        }
    }
    while (!imp->buildDnsQueryAddresses.empty()) {
        auto [query, entry] = imp->buildDnsQueryAddresses.front();
        if (!inDnsQueryAddressesEnd(query.get()))
            break;
        imp->buildDnsQueryAddresses.pop_front();
        if (inDnsQueryAddressesError(query.get())) {
            pb::Ref<PB_STRING> name(inDnsQueryAddressesDomainName(query.get()));
            noteFailure(imp, entry.get(), "address", name.get());
            continue;
        }
        const PB_INT bits = inFilterEntryAddressMatchingBits(entry.get());
        for (PB_INT i = 0; i < inDnsQueryAddressesAddressesLength(query.get()); ++i) {
            pb::Ref<IN_ADDRESS> address(inDnsQueryAddressesAddressAt(query.get(), i));
            if (versionAgrees(entry.get(), address.get()))
                appendBuild(imp, address.get(), bits);
        }
    }
}

std::unique_ptr<in_imp::FilterAddressSet> withStack(const in_imp::FilterAddressSet &base, IN_ADDRESS *stackAddress,
                                                    bool permitted)
{
    auto set = std::make_unique<in_imp::FilterAddressSet>();
    set->bind(base.ranges);
    if (stackAddress && permitted) {
        set->stackAddressAllowed = true;
        set->stackVersion = inAddressVersion(stackAddress);
        std::memcpy(set->stackBytes, inAddressBacking(stackAddress), static_cast<size_t>(inAddressLength(stackAddress)));
    }
    return set;
}

bool sameStackRule(const in_imp::FilterAddressSet &set, IN_ADDRESS *stackAddress, bool permitted)
{
    const bool allowed = stackAddress && permitted;
    if (allowed != set.stackAddressAllowed)
        return false;
    return !allowed || (set.stackVersion == inAddressVersion(stackAddress) &&
                        std::memcmp(set.stackBytes, inAddressBacking(stackAddress), static_cast<size_t>(inAddressLength(stackAddress))) == 0);
}

// Ends the rebuild; the ranges are built by the caller after it leaves the exclusive lock.
void completeRebuild(IN___FILTER_IMP *imp)
{
    pb::Ref<PB_DICT> seen(pbDictCreate());
    pb::Ref<PB_STORE> keys(pbStoreCreate());
    PB_VECTOR *addresses = imp->buildAddressesVector.get();
    for (PB_INT i = 0; i < pbVectorLength(imp->buildAddressesVector.get());) {
        const PB_INT bits = pbBoxedIntValue(pbBoxedIntFrom(pbVectorPeekAt(imp->buildMatchingBitsVector.get(), i)));
        pb::Ref<PB_STRING> key(pbStringCreateFormatCstr("%o/%i", -1, pbVectorPeekAt(addresses, i), bits));
        if (pbDictHasObjKey(seen.get(), reinterpret_cast<PB_OBJ *>(key.get()))) {
            pbVectorDelAt(&imp->buildAddressesVector, i);
            pbVectorDelAt(&imp->buildMatchingBitsVector, i);
            addresses = imp->buildAddressesVector.get();
            continue;
        }
        pbDictSetStringKey(&seen, key.get(), reinterpret_cast<PB_OBJ *>(key.get()));
        pbStoreAppendValue(&keys, key.get());
        ++i;
    }
    trStreamSetPropertyCstrStore(imp->buildStream.get(), "inFilterAddresses", -1, keys.get());
    imp->addressesVector = imp->buildAddressesVector;
    imp->matchingBitsVector = imp->buildMatchingBitsVector;
    if (!imp->buildFailed)
        trStreamDelNotable(imp->stream.get());
    dropBuild(imp);
    pbTimerSchedule(imp->timer.get(), inFilterOptionsRebuildInterval(imp->optionsInEffect.get()));
}

void in___FilterImpProcessFunc(PB_OBJ *o)
{
    auto *imp = reinterpret_cast<IN___FILTER_IMP *>(o);
    std::lock_guard<std::mutex> run(imp->runMutex);
    bool completed = false;
    pb::Ref<PB_VECTOR> addresses, matchingBits;
    pb::Ref<IN_ADDRESS> stackAddress;
    bool permitted = false;
    pb::Ref<PB_SIGNAL> fired;
    {
        Exclusive lock(imp->region.get());
        if (pbProcessHalted(imp->isProcess.get()))
            return;
        // 1. Options.
        bool forced = false;
        if (imp->options.get() != imp->optionsInEffect.get()) {
            const bool differ = !imp->optionsInEffect || !pbObjEquals(imp->options.get(), imp->optionsInEffect.get());
            imp->optionsInEffect = imp->options;
            if (differ) {
                pb::Ref<PB_STORE> store(inFilterOptionsStore(imp->optionsInEffect.get(), PB_FALSE));
                trStreamSetConfiguration(imp->stream.get(), store.get());
                pb::Ref<PB_STRING> name(inFilterOptionsStackName(imp->optionsInEffect.get()));
                pb::Ref<IN_STACK> stack(inFilterOptionsStack(imp->optionsInEffect.get()));
                csObjectObserverConfigure(imp->stackObserver.get(), name.get(), inStackObj(stack.get()));
                forced = true;
            }
        }
        // Registered before the object is read, so a change after the reading fires it. Only when a
        // registration was used up (or the observer was configured anew) is it made again; adding
        // twice would be harmless but costs two locks on every run.
        const bool renew = imp->watch->fired.exchange(false, std::memory_order_acq_rel) || forced;
        if (renew) {
            csObjectObserverUpdateAddSignalable(imp->stackObserver.get(), imp->watchSignalable.get());
            imp->updateRegistrations.fetch_add(1, std::memory_order_relaxed);
        }
        pb::Ref<IN_STACK> candidate(inStackFrom(csObjectObserverObject(imp->stackObserver.get())));
        // 2. Stack.
        bool stackChanged = false;
        if (candidate.get() != imp->stack.get()) {
            if (imp->stack)
                inStackUpdateDelSignalable(imp->stack.get(), imp->watchSignalable.get());
            imp->stack = candidate;
            if (imp->stack) {
                pb::Ref<TR_ANCHOR> anchor(trAnchorCreateWithAnnotationCstr(imp->stream.get(), 9, "inFilterInStack", -1));
                inStackTraceCompleteAnchor(imp->stack.get(), anchor.get());
            }
            stackChanged = true;
        }
        // The stack address for the lock-free checks follows the stack's update signal.
        if (imp->stack) {
            if (renew || stackChanged) {
                inStackUpdateAddSignalable(imp->stack.get(), imp->watchSignalable.get());
                imp->updateRegistrations.fetch_add(1, std::memory_order_relaxed);
            }
            stackAddress.reset(inStackAddress(imp->stack.get()));
        }
        permitted = inFilterOptionsStackAddressPermitted(imp->optionsInEffect.get());
        // 3. When to start a rebuild.
        const bool idleAndDue = !pbTimerScheduled(imp->timer.get()) && !imp->buildRebuilding;
        if (stackChanged || forced || idleAndDue)
            startRebuild(imp); // 4.
        // 5, 6.
        if (imp->buildRebuilding)
            collect(imp);
        // 7.
        if (imp->buildRebuilding && imp->buildDnsQueryAddresses.empty() && imp->buildDnsQuerySrv.empty()) {
            completeRebuild(imp);
            completed = true;
            addresses = imp->addressesVector;
            matchingBits = imp->matchingBitsVector;
        }
    }
    // Publishing: the ranges are built without the lock, so nothing waits for a large set.
    const in_imp::FilterAddressSet &current = imp->published.current();
    if (completed) {
        auto set = withStack(current, stackAddress.get(), permitted);
        set->bind(in_imp::filterRangesBuild(addresses.get(), matchingBits.get()));
        imp->published.publish(std::move(set));
        Exclusive lock(imp->region.get());
        ++imp->rebuildsCompleted;
        fired = imp->rebuildSignal;
        imp->rebuildSignal.reset(pbSignalCreate());
    } else if (!sameStackRule(current, stackAddress.get(), permitted)) {
        imp->published.publish(withStack(current, stackAddress.get(), permitted));
    }
    if (fired)
        pbSignalAssert(fired.get());
}

} // namespace

namespace in_imp {

IN___FILTER_IMP *filterImpCreate(IN_FILTER_OPTIONS *options, TR_ANCHOR *anchor)
{
    PB_ASSERT(options);
    auto *imp = pb::create<IN___FILTER_IMP>(&in___sort_IN___FILTER_IMP);
    imp->stream.reset(trStreamCreateCstr("IN_FILTER", -1));
    if (anchor)
        trAnchorComplete(anchor, imp->stream.get());
    imp->region.reset(pbRegionCreate());
    imp->options = pb::retain(options);
    imp->addressesVector.reset(pbVectorCreate());
    imp->matchingBitsVector.reset(pbVectorCreate());
    imp->rebuildSignal.reset(pbSignalCreate());
    imp->stackObserver.reset(csObjectObserverCreateWithRequiredSort(inStackSort()));
    imp->isProcess.reset(pb___ProcessCreate(0, in___FilterImpProcessFunc, reinterpret_cast<PB_OBJ *>(imp),
                                            "in___FilterImpProcessFunc"));
    imp->signalable.reset(pbSignalableCreateWithProcess(imp->isProcess.get()));
    imp->watch.reset(pb::create<IN___FILTER_WATCH>(&in___sort_IN___FILTER_WATCH));
    imp->watch->target = imp->isProcess;
    imp->watchProcess.reset(pb___ProcessCreate(0, in___FilterWatchFunc, reinterpret_cast<PB_OBJ *>(imp->watch.get()),
                                               "in___FilterWatchFunc"));
    imp->watchSignalable.reset(pbSignalableCreateWithProcess(imp->watchProcess.get()));
    imp->timer.reset(pbTimerCreate(imp->isProcess.get()));
    // The first run on the caller's thread; runs the scheduler starts meanwhile wait for the region.
    in___FilterImpProcessFunc(reinterpret_cast<PB_OBJ *>(imp));
    return imp;
}

void filterImpHalt(IN___FILTER_IMP *imp)
{
    PB_ASSERT(imp);
    Exclusive lock(imp->region.get());
    PB_ASSERT(!pbProcessHalted(imp->isProcess.get()));
    pbProcessHalt(imp->isProcess.get());
    pbProcessHalt(imp->watchProcess.get());
    pbTimerUnschedule(imp->timer.get());
    dropBuild(imp);
    csObjectObserverUpdateDelSignalable(imp->stackObserver.get(), imp->watchSignalable.get());
    if (imp->stack)
        inStackUpdateDelSignalable(imp->stack.get(), imp->watchSignalable.get());
    trStreamTextCstr(imp->stream.get(), "[in___FilterImpHalt()]", -1);
}

IN_FILTER_OPTIONS *filterImpOptions(IN___FILTER_IMP *imp)
{
    PB_ASSERT(imp);
    Shared lock(imp->region.get());
    return imp->options.share();
}

void filterImpSetOptions(IN___FILTER_IMP *imp, IN_FILTER_OPTIONS *options)
{
    PB_ASSERT(imp);
    PB_ASSERT(options);
    Exclusive lock(imp->region.get());
    imp->options = pb::retain(options);
    pbProcessSchedule(imp->isProcess.get());
}

bool filterImpCheck(IN___FILTER_IMP *imp, IN_ADDRESS *address)
{
    PB_ASSERT(imp);
    PB_ASSERT(address);
    return imp->published.decide(address);
}

bool filterImpCheckLiteral(IN___FILTER_IMP *imp, IN_ADDRESS *address)
{
    PB_ASSERT(imp);
    PB_ASSERT(address);
    pb::Ref<IN_ADDRESS> stackAddress;
    pb::Ref<PB_VECTOR> addresses, bits;
    bool permitted;
    {
        Shared lock(imp->region.get());
        permitted = imp->optionsInEffect && inFilterOptionsStackAddressPermitted(imp->optionsInEffect.get());
        if (imp->stack)
            stackAddress.reset(inStackAddress(imp->stack.get()));
        addresses = imp->addressesVector;
        bits = imp->matchingBitsVector;
    }
    return filterLiteralDecide(stackAddress.get(), permitted, addresses.get(), bits.get(), address);
}

void filterImpAddressSet(IN___FILTER_IMP *imp, PB_VECTOR **addresses, PB_VECTOR **matchingBits)
{
    PB_ASSERT(imp);
    Shared lock(imp->region.get());
    if (addresses)
        pbObjSet(addresses, imp->addressesVector.get());
    if (matchingBits)
        pbObjSet(matchingBits, imp->matchingBitsVector.get());
}

PB_INT filterImpRebuildsCompleted(IN___FILTER_IMP *imp)
{
    PB_ASSERT(imp);
    Shared lock(imp->region.get());
    return imp->rebuildsCompleted;
}

void filterImpRebuildAddSignalable(IN___FILTER_IMP *imp, PB_SIGNALABLE *signalable)
{
    PB_ASSERT(imp);
    Shared lock(imp->region.get());
    pbSignalAddSignalable(imp->rebuildSignal.get(), signalable);
}

void filterImpRebuildDelSignalable(IN___FILTER_IMP *imp, PB_SIGNALABLE *signalable)
{
    PB_ASSERT(imp);
    Shared lock(imp->region.get());
    pbSignalDelSignalable(imp->rebuildSignal.get(), signalable);
}

PB_INT filterImpUpdateRegistrations(IN___FILTER_IMP *imp)
{
    PB_ASSERT(imp);
    return imp->updateRegistrations.load(std::memory_order_relaxed);
}

void filterImpTraceCompleteAnchor(IN___FILTER_IMP *imp, TR_ANCHOR *anchor)
{
    PB_ASSERT(imp);
    trAnchorComplete(anchor, imp->stream.get());
}

} // namespace in_imp
