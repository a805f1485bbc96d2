#include "in/map/in_map_stack_imp.hpp"

#include "cs/cs_object_observer.h"
#include "in/in_module.h"
#include "in/map/in_map_stack_backend.h"
#include "pb/pb_monitor.h"
#include "pb/pb_process.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_signal.h"
#include "tr/tr_stream.h"

struct IN___MAP_STACK_IMP {
    PB___OBJ_HEADER header;
    pb::Ref<TR_STREAM> stream;
    pb::Ref<PB_PROCESS> isProcess;
    pb::Ref<PB_SIGNALABLE> signalable;
    pb::Ref<PB_MONITOR> monitor;
    pb::Ref<CS_OBJECT_OBSERVER> observer;
    // Guarded by monitor.
    pb::Ref<IN_MAP_OPTIONS> options;         // the last handed in
    pb::Ref<IN_MAP_OPTIONS> optionsInEffect; // null before the first run
    pb::Ref<IN_MAP_STACK_PEER> peer;
    pb::Ref<PB_SIGNAL> peerSignal;
    pb::Ref<PB_SIGNAL> configurationSignal;
    pb::Ref<PB_OBJ> backendStack;
};

PB_SORT_DEFINE(in___sort_IN___MAP_STACK_IMP, &in___module, "IN___MAP_STACK_IMP", pb::destroy<IN___MAP_STACK_IMP>, nullptr, nullptr);

namespace {

struct Locked {
    PB_MONITOR *m;
    explicit Locked(PB_MONITOR *monitor) : m(monitor) { pbMonitorEnter(m); }
    ~Locked() { pbMonitorLeave(m); }
};

// Replaces the signal by a fresh one and hands back the old one to assert after the monitor is left.
pb::Ref<PB_SIGNAL> rearm(pb::Ref<PB_SIGNAL> &signal)
{
    pb::Ref<PB_SIGNAL> fired = std::move(signal);
    signal.reset(pbSignalCreate());
    return fired;
}

void in___MapStackImpProcessFunc(PB_OBJ *o)
{
    auto *imp = reinterpret_cast<IN___MAP_STACK_IMP *>(o);
    pb::Ref<PB_SIGNAL> peerFired, configurationFired;
    {
        Locked lock(imp->monitor.get());
        if (pbProcessHalted(imp->isProcess.get()))
            return;
        // 1. Options, by identity (the sort has no compare).
        bool optionsChanged = false;
        if (imp->options.get() != imp->optionsInEffect.get()) {
            imp->optionsInEffect = imp->options;
            pb::Ref<PB_STORE> store(inMapOptionsStore(imp->optionsInEffect.get()));
            trStreamSetConfiguration(imp->stream.get(), store.get());
            pb::Ref<PB_STRING> name(inMapOptionsBackendStackName(imp->optionsInEffect.get()));
            pb::Ref<PB_OBJ> object(inMapOptionsBackendStack(imp->optionsInEffect.get()));
            csObjectObserverConfigure(imp->observer.get(), name.get(), object.get());
            optionsChanged = true;
        }
        csObjectObserverUpdateAddSignalable(imp->observer.get(), imp->signalable.get());
        pb::Ref<PB_OBJ> observed(csObjectObserverObject(imp->observer.get()));
        if (observed.get() == imp->backendStack.get()) {
            // 2.
            if (optionsChanged)
                configurationFired = rearm(imp->configurationSignal);
        } else {
            // 3.
            imp->backendStack = observed;
            imp->peer.reset(observed ? in___MapStackBackendTryCreatePeer(observed.get()) : nullptr);
            pb::Ref<TR_ANCHOR> anchor(trAnchorCreateWithAnnotationCstr(imp->stream.get(), 12, "inMapStackBackend", -1));
            if (imp->peer)
                inMapStackPeerTraceCompleteAnchor(imp->peer.get(), anchor.get());
            peerFired = rearm(imp->peerSignal);
            configurationFired = rearm(imp->configurationSignal);
        }
    }
    if (peerFired)
        pbSignalAssert(peerFired.get());
    if (configurationFired)
        pbSignalAssert(configurationFired.get());
}

} // namespace

namespace in_imp {

IN___MAP_STACK_IMP *mapStackImpCreate(IN_MAP_OPTIONS *options, TR_ANCHOR *anchor)
{
    PB_ASSERT(options);
    auto *imp = pb::create<IN___MAP_STACK_IMP>(&in___sort_IN___MAP_STACK_IMP);
    imp->stream.reset(trStreamCreateCstr("IN_MAP_STACK", -1));
    if (anchor)
        trAnchorComplete(anchor, imp->stream.get());
    imp->monitor.reset(pbMonitorCreate());
    imp->options = pb::retain(options);
    imp->peerSignal.reset(pbSignalCreate());
    imp->configurationSignal.reset(pbSignalCreate());
    imp->observer.reset(csObjectObserverCreate());
    imp->isProcess.reset(pb___ProcessCreate(0, in___MapStackImpProcessFunc, reinterpret_cast<PB_OBJ *>(imp),
                                            "in___MapStackImpProcessFunc"));
    imp->signalable.reset(pbSignalableCreateWithProcess(imp->isProcess.get()));
    in___MapStackImpProcessFunc(reinterpret_cast<PB_OBJ *>(imp));
    return imp;
}

void mapStackImpHalt(IN___MAP_STACK_IMP *imp)
{
    PB_ASSERT(imp);
    Locked lock(imp->monitor.get());
    PB_ASSERT(!pbProcessHalted(imp->isProcess.get()));
    pbProcessHalt(imp->isProcess.get());
    csObjectObserverUpdateDelSignalable(imp->observer.get(), imp->signalable.get());
    trStreamTextCstr(imp->stream.get(), "[in___MapStackImpHalt()]", -1);
}

IN_MAP_OPTIONS *mapStackImpOptions(IN___MAP_STACK_IMP *imp)
{
    PB_ASSERT(imp);
    Locked lock(imp->monitor.get());
    return imp->options.share();
}

void mapStackImpSetOptions(IN___MAP_STACK_IMP *imp, IN_MAP_OPTIONS *options)
{
    PB_ASSERT(imp);
    PB_ASSERT(options);
    Locked lock(imp->monitor.get());
    imp->options = pb::retain(options);
    pbProcessSchedule(imp->isProcess.get());
}

void mapStackImpConfiguration(IN___MAP_STACK_IMP *imp, IN_MAP_OPTIONS **options, IN_MAP_STACK_PEER **peer)
{
    PB_ASSERT(imp);
    Locked lock(imp->monitor.get());
    if (options)
        pbObjSet(options, imp->optionsInEffect.get());
    if (peer)
        pbObjSet(peer, imp->peer.get());
}

#define IN___MAP_SIGNAL_OPS(Name, field)                                                  \
    void mapStackImp##Name##AddSignalable(IN___MAP_STACK_IMP *imp, PB_SIGNALABLE *s)     \
    {                                                                                     \
        PB_ASSERT(imp);                                                                   \
        Locked lock(imp->monitor.get());                                                  \
        pbSignalAddSignalable(imp->field.get(), s);                                       \
    }                                                                                     \
    void mapStackImp##Name##DelSignalable(IN___MAP_STACK_IMP *imp, PB_SIGNALABLE *s)     \
    {                                                                                     \
        PB_ASSERT(imp);                                                                   \
        Locked lock(imp->monitor.get());                                                  \
        pbSignalDelSignalable(imp->field.get(), s);                                       \
    }
IN___MAP_SIGNAL_OPS(Peer, peerSignal)
IN___MAP_SIGNAL_OPS(Configuration, configurationSignal)
#undef IN___MAP_SIGNAL_OPS

void mapStackImpTraceCompleteAnchor(IN___MAP_STACK_IMP *imp, TR_ANCHOR *anchor)
{
    PB_ASSERT(imp);
    trAnchorComplete(anchor, imp->stream.get());
}

} // namespace in_imp
