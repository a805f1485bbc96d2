#include "in/qos/in_qos_stack.h"

#include "cs/cs_sort_backend.h"
#include "in/in_module.h"
#include "pb/pb_monitor.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_signal.h"
#include "tr/tr_stream.h"

struct IN_QOS_STACK {
    PB___OBJ_HEADER header;
    TR_STREAM *stream;
    PB_MONITOR *monitor;
    // Guarded by monitor.
    PB_SIGNAL *configurationSignal;
    IN_QOS_OPTIONS *options; // never null
};

namespace {

void stackFree(PB_OBJ *o)
{
    auto *s = reinterpret_cast<IN_QOS_STACK *>(o);
    pbObjClear(&s->stream);
    pbObjClear(&s->monitor);
    pbObjClear(&s->configurationSignal);
    pbObjClear(&s->options);
}

struct Locked {
    PB_MONITOR *m;
    explicit Locked(PB_MONITOR *monitor) : m(monitor) { pbMonitorEnter(m); }
    ~Locked() { pbMonitorLeave(m); }
};

void traceConfiguration(IN_QOS_STACK *stack)
{
    pb::Ref<PB_STORE> store(inQosOptionsStore(stack->options, PB_FALSE));
    trStreamSetConfiguration(stack->stream, store.get());
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_QOS_STACK, &in___module, "IN_QOS_STACK", stackFree, nullptr, nullptr);
PB_TYPE_DEFINE(inQosStack, IN_QOS_STACK, in___sort_IN_QOS_STACK)

IN_QOS_STACK *inQosStackCreate(IN_QOS_OPTIONS *options, TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(options);
    auto *s = static_cast<IN_QOS_STACK *>(pb___ObjCreate(sizeof(IN_QOS_STACK), &in___sort_IN_QOS_STACK));
    s->stream = trStreamCreateCstr("IN_QOS_STACK", -1);
    if (optionalAnchor)
        trAnchorComplete(optionalAnchor, s->stream);
    s->monitor = pbMonitorCreate();
    s->configurationSignal = pbSignalCreate();
    pbObjSet(&s->options, options);
    traceConfiguration(s);
    return s;
}

IN_QOS_OPTIONS *inQosStackOptions(IN_QOS_STACK *stack)
{
    PB_ASSERT(stack);
    Locked lock(stack->monitor);
    pbObjRetain(stack->options);
    return stack->options;
}

void inQosStackSetOptions(IN_QOS_STACK *stack, IN_QOS_OPTIONS *options)
{
    PB_ASSERT(stack);
    PB_ASSERT(options);
    PB_SIGNAL *fired = nullptr;
    {
        Locked lock(stack->monitor);
        const bool changed = !inQosOptionsEquals(stack->options, options);
        pbObjSet(&stack->options, options);
        if (changed) {
            traceConfiguration(stack);
            fired = stack->configurationSignal;
            stack->configurationSignal = pbSignalCreate();
        }
    }
    // Watchers run after the monitor is left, so they may read the options at once.
    if (fired) {
        pbSignalAssert(fired);
        pbObjRelease(fired);
    }
}

void in___QosStackConfiguration(IN_QOS_STACK *stack, IN_QOS_OPTIONS **options)
{
    PB_ASSERT(stack);
    PB_ASSERT(options);
    IN_QOS_OPTIONS *current = inQosStackOptions(stack);
    pbObjRelease(*options);
    *options = current;
}

void in___QosStackConfigurationAddSignalable(IN_QOS_STACK *stack, PB_SIGNALABLE *signalable)
{
    PB_ASSERT(stack);
    Locked lock(stack->monitor);
    pbSignalAddSignalable(stack->configurationSignal, signalable);
}

void in___QosStackConfigurationDelSignalable(IN_QOS_STACK *stack, PB_SIGNALABLE *signalable)
{
    PB_ASSERT(stack);
    Locked lock(stack->monitor);
    pbSignalDelSignalable(stack->configurationSignal, signalable);
}

void inQosStackTraceCompleteAnchor(IN_QOS_STACK *stack, TR_ANCHOR *anchor)
{
    PB_ASSERT(stack);
    trAnchorComplete(anchor, stack->stream);
}

// The configuration system's callbacks; the closure is unused.
namespace {

CS_SORT_BACKEND *backend = nullptr;

pb::Ref<IN_QOS_OPTIONS> optionsFrom(PB_STORE *config)
{
    return pb::Ref<IN_QOS_OPTIONS>(config ? inQosOptionsRestore(config) : inQosOptionsCreate());
}

PB_BOOL storeDefaults(PB_INT flags) { return (flags & CS_CONFIG_FLAG_STORE_DEFAULTS) ? PB_TRUE : PB_FALSE; }

PB_OBJ *csTryCreate(void *, PB_STORE *config, TR_ANCHOR *anchor)
{
    return inQosStackObj(inQosStackCreate(optionsFrom(config).get(), anchor));
}

PB_STORE *csConfig(void *, PB_OBJ *object, PB_INT flags)
{
    pb::Ref<IN_QOS_OPTIONS> options(inQosStackOptions(inQosStackFrom(object)));
    return inQosOptionsStore(options.get(), storeDefaults(flags));
}

void csSetConfig(void *, PB_OBJ *object, PB_STORE *config)
{
    inQosStackSetOptions(inQosStackFrom(object), optionsFrom(config).get());
}

PB_STORE *csNormalizeConfig(void *, PB_STORE *config, PB_INT flags)
{
    return inQosOptionsStore(optionsFrom(config).get(), storeDefaults(flags));
}

void csTraceCompleteAnchor(void *, PB_OBJ *object, TR_ANCHOR *anchor)
{
    inQosStackTraceCompleteAnchor(inQosStackFrom(object), anchor);
}

} // namespace

void in___QosStackCsStartup(void)
{
    PB_ASSERT(!backend);
    backend = csSortBackendCreate(inQosStackSort(), csTryCreate, csConfig, csSetConfig, csNormalizeConfig, nullptr,
                                  csTraceCompleteAnchor, nullptr);
}

void in___QosStackCsShutdown(void) { pbObjClear(&backend); }
