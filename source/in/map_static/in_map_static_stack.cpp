#include "in/map_static/in_map_static_stack.h"

#include "cs/cs_sort_backend.h"
#include "in/in_module.h"
#include "pb/pb_monitor.h"
#include "pb/pb_ref.hpp"
#include "tr/tr_stream.h"

struct IN_MAP_STATIC_STACK {
    PB___OBJ_HEADER header;
    pb::Ref<TR_STREAM> stream;
    pb::Ref<PB_MONITOR> monitor;
    pb::Ref<IN_MAP_STATIC_OPTIONS> options; // guarded by monitor, never null
};

PB_SORT_DEFINE(in___sort_IN_MAP_STATIC_STACK, &in___module, "IN_MAP_STATIC_STACK", pb::destroy<IN_MAP_STATIC_STACK>,
               nullptr, nullptr);
PB_TYPE_DEFINE(inMapStaticStack, IN_MAP_STATIC_STACK, in___sort_IN_MAP_STATIC_STACK)

namespace {

CS_SORT_BACKEND *csBackend = static_cast<CS_SORT_BACKEND *>(PB___INVALID_PTR);

void traceOptions(IN_MAP_STATIC_STACK *stack, IN_MAP_STATIC_OPTIONS *options)
{
    pb::Ref<PB_STORE> store(inMapStaticOptionsStore(options));
    trStreamSetConfiguration(stack->stream.get(), store.get());
}

pb::Ref<IN_MAP_STATIC_OPTIONS> restore(PB_STORE *config)
{
    return pb::Ref<IN_MAP_STATIC_OPTIONS>(config ? inMapStaticOptionsRestore(config) : inMapStaticOptionsCreate());
}

PB_OBJ *csTryCreate(void *, PB_STORE *config, TR_ANCHOR *anchor)
{
    return inMapStaticStackObj(inMapStaticStackCreate(restore(config).get(), anchor));
}

PB_STORE *csConfig(void *, PB_OBJ *object, PB_INT)
{
    pb::Ref<IN_MAP_STATIC_OPTIONS> options(inMapStaticStackOptions(inMapStaticStackFrom(object)));
    return inMapStaticOptionsStore(options.get());
}

void csSetConfig(void *, PB_OBJ *object, PB_STORE *config)
{
    inMapStaticStackSetOptions(inMapStaticStackFrom(object), restore(config).get());
}

PB_STORE *csNormalizeConfig(void *, PB_STORE *config, PB_INT) { return inMapStaticOptionsStore(restore(config).get()); }

void csTraceCompleteAnchor(void *, PB_OBJ *object, TR_ANCHOR *anchor)
{
    inMapStaticStackTraceCompleteAnchor(inMapStaticStackFrom(object), anchor);
}

} // namespace

IN_MAP_STATIC_STACK *inMapStaticStackCreate(IN_MAP_STATIC_OPTIONS *options, TR_ANCHOR *anchor)
{
    PB_ASSERT(options);
    auto *stack = pb::create<IN_MAP_STATIC_STACK>(&in___sort_IN_MAP_STATIC_STACK);
    stack->stream.reset(trStreamCreateCstr("IN_MAP_STATIC_STACK", -1));
    if (anchor)
        trAnchorComplete(anchor, stack->stream.get());
    stack->monitor.reset(pbMonitorCreate());
    stack->options = pb::retain(options);
    traceOptions(stack, options);
    return stack;
}

IN_MAP_STATIC_OPTIONS *inMapStaticStackOptions(IN_MAP_STATIC_STACK *stack)
{
    PB_ASSERT(stack);
    pbMonitorEnter(stack->monitor.get());
    IN_MAP_STATIC_OPTIONS *options = stack->options.share();
    pbMonitorLeave(stack->monitor.get());
    return options;
}

void inMapStaticStackSetOptions(IN_MAP_STATIC_STACK *stack, IN_MAP_STATIC_OPTIONS *options)
{
    PB_ASSERT(stack);
    PB_ASSERT(options);
    pbMonitorEnter(stack->monitor.get());
    stack->options = pb::retain(options);
    traceOptions(stack, options);
    pbMonitorLeave(stack->monitor.get());
}

void inMapStaticStackTraceCompleteAnchor(IN_MAP_STATIC_STACK *stack, TR_ANCHOR *anchor)
{
    PB_ASSERT(stack);
    PB_ASSERT(anchor);
    trAnchorComplete(anchor, stack->stream.get());
}

void in___MapStaticStackCsStartup(void)
{
    csBackend = csSortBackendCreate(inMapStaticStackSort(), csTryCreate, csConfig, csSetConfig, csNormalizeConfig,
                                    nullptr, csTraceCompleteAnchor, nullptr);
}

void in___MapStaticStackCsShutdown(void)
{
    pbObjRelease(csBackend);
    csBackend = static_cast<CS_SORT_BACKEND *>(PB___INVALID_PTR);
}
