#include "in/nw/in_nw_stack_imp.hpp"

#include "cs/cs_condition_observer.h"
#include "in/in_module.h"
#include "in/nw/in_nw_interfaces.h"
#include "pb/pb_monitor.h"
#include "pb/pb_process.h"
#include "pb/pb_ref.hpp"

#include <mutex>
#include <vector>
#include "pb/pb_signal.h"
#include "pb/pb_timer.h"

struct IN___NW_STACK_IMP {
    PB___OBJ_HEADER header;
    TR_STREAM *stream;
    PB_PROCESS *isProcess;
    PB_SIGNALABLE *signalable;
    PB_TIMER *timer;
    PB_MONITOR *monitor;
    CS_CONDITION_OBSERVER *conditionObserver;
    // Guarded by monitor.
    PB_BOOL extHalt;
    PB_SIGNAL *updateSignal;
    IN_NW_OPTIONS *options;          // the last handed in
    IN_NW_STACK_STATE *state;
    IN_NW_OPTIONS *optionsInEffect;  // null before the first run
    IN_NW_INTERFACE *interfaceInUse; // null: none
    PB_INT retryInterval;            // ms; -1: no retry pending
};

namespace {

void impFree(PB_OBJ *o)
{
    auto *imp = reinterpret_cast<IN___NW_STACK_IMP *>(o);
    pbObjClear(&imp->stream);
    pbObjClear(&imp->isProcess);
    pbObjClear(&imp->signalable);
    pbObjClear(&imp->timer);
    pbObjClear(&imp->monitor);
    pbObjClear(&imp->conditionObserver);
    pbObjClear(&imp->updateSignal);
    pbObjClear(&imp->options);
    pbObjClear(&imp->state);
    pbObjClear(&imp->optionsInEffect);
    pbObjClear(&imp->interfaceInUse);
}

} // namespace

PB_SORT_DEFINE(in___sort_IN___NW_STACK_IMP, &in___module, "IN___NW_STACK_IMP", impFree, nullptr, nullptr);

namespace {

// Processes of stacks that were asked to halt and may still be reverting; the module waits for them
// at shutdown. Entries that have ended are dropped as new ones come.
std::mutex haltingMutex;
std::vector<PB_PROCESS *> halting; // retained

void noteHalting(PB_PROCESS *process)
{
    std::lock_guard<std::mutex> lock(haltingMutex);
    for (size_t i = 0; i < halting.size();) {
        // Held by this list alone: the stack is gone, so its process has ended.
        if (!pbObjShared(halting[i])) {
            pbObjRelease(halting[i]);
            halting[i] = halting.back();
            halting.pop_back();
        } else {
            ++i;
        }
    }
    pbObjRetain(process);
    halting.push_back(process);
}

constexpr PB_INT retryMinimum = 100;
constexpr PB_INT retryMaximum = 300000;

struct Locked {
    PB_MONITOR *m;
    explicit Locked(PB_MONITOR *monitor) : m(monitor) { pbMonitorEnter(m); }
    ~Locked() { pbMonitorLeave(m); }
};

bool tryApplyLocked(IN___NW_STACK_IMP *imp)
{
    IN_NW_INTERFACE *interface = imp->interfaceInUse;
    IN_NW_OPTIONS *options = imp->optionsInEffect;
    pb::Ref<IN_NW_INTERFACE_STATE> state(inNwInterfaceState(interface));
    if (inNwOptionsStatus(options) && inNwInterfaceStateStatus(state.get()) != IN_NW_INTERFACE_STATUS_UP &&
        !in___NwInterfaceTrySetStatus(interface, IN_NW_INTERFACE_STATUS_UP)) {
        trStreamTextCstr(imp->stream, "[in___NwStackImpTryApply()] in___NwInterfaceTrySetStatus(): false", -1);
        return false;
    }
    pb::Ref<IN_ADDRESS> address(inNwOptionsLayer3UnicastAddress(options));
    if (!address || inNwInterfaceStateLayer3HasUnicastAddress(state.get(), address.get()))
        return true;
    pb::Ref<IN_NETWORK> network(inNwOptionsLayer3Network(options));
    // A stored network need not contain the stored address; adding it anyway would break the add's
    // precondition, so such options are never applied.
    if (network && !inNetworkContainsAddress(network.get(), address.get())) {
        trStreamTextCstr(imp->stream, "[in___NwStackImpTryApply()] layer3Network does not contain layer3UnicastAddress", -1);
        return false;
    }
    if (!in___NwInterfaceTrySetLayer3UnicastAddress(interface, address.get(), network.get())) {
        trStreamTextCstr(imp->stream, "[in___NwStackImpTryApply()] in___NwInterfaceTrySetLayer3UnicastAddress(): false", -1);
        return false;
    }
    return true;
}

void revertLocked(IN___NW_STACK_IMP *imp, IN_NW_INTERFACE *interface, IN_NW_OPTIONS *options)
{
    pb::Ref<IN_ADDRESS> address(inNwOptionsLayer3UnicastAddress(options));
    if (address && !in___NwInterfaceTryDelLayer3UnicastAddress(interface, address.get()))
        trStreamTextCstr(imp->stream, "[in___NwStackImpRevert()] in___NwInterfaceTryDelLayer3UnicastAddress(): false", -1);
    if (inNwOptionsStatus(options) && !in___NwInterfaceTrySetStatus(interface, IN_NW_INTERFACE_STATUS_DOWN))
        trStreamTextCstr(imp->stream, "[in___NwStackImpRevert()] in___NwInterfaceTrySetStatus(): false", -1);
}

void in___NwStackImpProcessFunc(PB_OBJ *o)
{
    auto *imp = reinterpret_cast<IN___NW_STACK_IMP *>(o);
    Locked lock(imp->monitor);
    if (pbProcessHalted(imp->isProcess))
        return;
    pb::Ref<IN_NW_INTERFACE> previousInterface = pb::retain(imp->interfaceInUse);
    pb::Ref<IN_NW_OPTIONS> previousOptions = pb::retain(imp->optionsInEffect);
    bool changed = false;

    // 1.
    csConditionObserverUpdateAddSignalable(imp->conditionObserver, imp->signalable);
    // 2.
    if (imp->options != imp->optionsInEffect) {
        const bool differ = !imp->optionsInEffect || !inNwOptionsEquals(imp->options, imp->optionsInEffect);
        pbObjSet(&imp->optionsInEffect, imp->options);
        if (differ) {
            pb::Ref<PB_STORE> store(inNwOptionsStore(imp->optionsInEffect));
            trStreamSetConfiguration(imp->stream, store.get());
            pb::Ref<PB_STRING> name(inNwOptionsCsConditionName(imp->optionsInEffect));
            pb::Ref<CS_CONDITION> condition(inNwOptionsCsCondition(imp->optionsInEffect));
            csConditionObserverConfigure(imp->conditionObserver, name.get(), condition.get());
            changed = true;
        }
    }
    inNwInterfacesUpdateAddSignalable(imp->signalable);
    pb::Ref<PB_STRING> identifier(inNwOptionsInterfaceIdentifier(imp->optionsInEffect));
    // 3.
    pb::Ref<IN_NW_INTERFACE> found(identifier ? inNwInterfacesInterfaceByIdentifier(identifier.get()) : nullptr);
    if (found.get() != imp->interfaceInUse) {
        pbObjSet(&imp->interfaceInUse, found.get());
        if (found) {
            pb::Ref<TR_ANCHOR> anchor(trAnchorCreateWithAnnotationCstr(imp->stream, 9, "inNwInterface", -1));
            inNwInterfaceTraceCompleteAnchor(found.get(), anchor.get());
            inNwStackStateSetInterface(&imp->state, found.get());
        } else {
            inNwStackStateDelInterface(&imp->state);
        }
        changed = true;
    }
    // 4.
    if (changed) {
        trStreamDelNotable(imp->stream);
        pbTimerUnschedule(imp->timer);
        imp->retryInterval = -1;
        if (previousInterface && previousOptions)
            revertLocked(imp, previousInterface.get(), previousOptions.get());
    }
    // 5.
    if (imp->interfaceInUse) {
        const bool holds = csConditionObserverConditionValueWithFallback(imp->conditionObserver, PB_TRUE);
        if (!holds || imp->extHalt) {
            trStreamDelNotable(imp->stream);
            pbTimerUnschedule(imp->timer);
            revertLocked(imp, imp->interfaceInUse, imp->optionsInEffect);
        } else {
            inNwInterfaceUpdateAddSignalable(imp->interfaceInUse, imp->signalable);
            if (tryApplyLocked(imp)) {
                trStreamDelNotable(imp->stream);
                pbTimerUnschedule(imp->timer);
            } else if (!pbTimerScheduled(imp->timer)) {
                const PB_INT doubled = imp->retryInterval > PB_INT_MAX / 2 ? PB_INT_MAX : imp->retryInterval * 2;
                imp->retryInterval = doubled < retryMinimum ? retryMinimum : (doubled > retryMaximum ? retryMaximum : doubled);
                trStreamSetNotable(imp->stream);
                trStreamTextFormatCstr(imp->stream,
                                       "[in___NwStackImpProcessFunc()] in___NwStackImpTryApply(): false, starting timer (%i ms)",
                                       -1, imp->retryInterval);
                pbTimerSchedule(imp->timer, imp->retryInterval);
            } else {
                trStreamSetNotable(imp->stream);
                trStreamTextCstr(imp->stream, "[in___NwStackImpProcessFunc()] in___NwStackImpTryApply(): false", -1);
            }
        }
    }
    // 6.
    if (changed) {
        PB_SIGNAL *fired = imp->updateSignal;
        imp->updateSignal = pbSignalCreate();
        pbSignalAssert(fired);
        pbObjRelease(fired);
    }
    // 7.
    if (imp->extHalt) {
        pbTimerUnschedule(imp->timer);
        pbProcessHalt(imp->isProcess);
    }
}

} // namespace

namespace in_imp {

IN___NW_STACK_IMP *nwStackImpCreate(IN_NW_OPTIONS *options, TR_ANCHOR *anchor)
{
    PB_ASSERT(options);
    auto *imp = static_cast<IN___NW_STACK_IMP *>(pb___ObjCreate(sizeof(IN___NW_STACK_IMP), &in___sort_IN___NW_STACK_IMP));
    imp->stream = trStreamCreateCstr("IN_NW_STACK", -1);
    if (anchor)
        trAnchorComplete(anchor, imp->stream);
    imp->monitor = pbMonitorCreate();
    imp->updateSignal = pbSignalCreate();
    pbObjSet(&imp->options, options);
    imp->state = inNwStackStateCreate();
    imp->retryInterval = -1;
    pb::Ref<TR_ANCHOR> observerAnchor(trAnchorCreateWithAnnotationCstr(imp->stream, 9, "inCsConditionObserver", -1));
    imp->conditionObserver = csConditionObserverCreate(observerAnchor.get());
    imp->isProcess = pb___ProcessCreate(0, in___NwStackImpProcessFunc, reinterpret_cast<PB_OBJ *>(imp),
                                        "in___NwStackImpProcessFunc");
    imp->signalable = pbSignalableCreateWithProcess(imp->isProcess);
    imp->timer = pbTimerCreate(imp->isProcess);
    // The first run on the caller's thread; runs the scheduler starts later wait for the monitor.
    in___NwStackImpProcessFunc(reinterpret_cast<PB_OBJ *>(imp));
    return imp;
}

void nwStackImpHalt(IN___NW_STACK_IMP *imp)
{
    PB_ASSERT(imp);
    Locked lock(imp->monitor);
    PB_ASSERT(!imp->extHalt);
    imp->extHalt = PB_TRUE;
    trStreamTextCstr(imp->stream, "[in___NwStackImpHalt()]", -1);
    noteHalting(imp->isProcess);
    pbProcessSchedule(imp->isProcess);
}

void nwStackImpWaitForHalted()
{
    std::vector<PB_PROCESS *> all;
    {
        std::lock_guard<std::mutex> lock(haltingMutex);
        all.swap(halting);
    }
    for (PB_PROCESS *p : all) {
        pb___ProcessEndWait(p);
        pbObjRelease(p);
    }
}

IN_NW_OPTIONS *nwStackImpOptions(IN___NW_STACK_IMP *imp)
{
    PB_ASSERT(imp);
    Locked lock(imp->monitor);
    pbObjRetain(imp->options);
    return imp->options;
}

void nwStackImpSetOptions(IN___NW_STACK_IMP *imp, IN_NW_OPTIONS *options)
{
    PB_ASSERT(imp);
    PB_ASSERT(options);
    Locked lock(imp->monitor);
    pbObjSet(&imp->options, options);
    pbProcessSchedule(imp->isProcess);
}

IN_NW_STACK_STATE *nwStackImpState(IN___NW_STACK_IMP *imp)
{
    PB_ASSERT(imp);
    Locked lock(imp->monitor);
    pbObjRetain(imp->state);
    return imp->state;
}

void nwStackImpUpdateAddSignalable(IN___NW_STACK_IMP *imp, PB_SIGNALABLE *signalable)
{
    PB_ASSERT(imp);
    Locked lock(imp->monitor);
    pbSignalAddSignalable(imp->updateSignal, signalable);
}

void nwStackImpUpdateDelSignalable(IN___NW_STACK_IMP *imp, PB_SIGNALABLE *signalable)
{
    PB_ASSERT(imp);
    Locked lock(imp->monitor);
    pbSignalDelSignalable(imp->updateSignal, signalable);
}

void nwStackImpTraceCompleteAnchor(IN___NW_STACK_IMP *imp, TR_ANCHOR *anchor)
{
    PB_ASSERT(imp);
    trAnchorComplete(anchor, imp->stream);
}

} // namespace in_imp
