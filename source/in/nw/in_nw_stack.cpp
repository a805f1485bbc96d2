#include "in/nw/in_nw_stack.h"

#include "cs/cs_sort_backend.h"
#include "in/in_module.h"
#include "in/nw/in_nw_stack_imp.hpp"
#include "pb/pb_ref.hpp"

struct IN_NW_STACK {
    PB___OBJ_HEADER header;
    IN___NW_STACK_IMP *imp;
};

namespace {

void stackFree(PB_OBJ *o)
{
    auto *s = reinterpret_cast<IN_NW_STACK *>(o);
    in_imp::nwStackImpHalt(s->imp);
    pbObjClear(&s->imp);
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_NW_STACK, &in___module, "IN_NW_STACK", stackFree, nullptr, nullptr);
PB_TYPE_DEFINE(inNwStack, IN_NW_STACK, in___sort_IN_NW_STACK)

IN_NW_STACK *inNwStackCreate(IN_NW_OPTIONS *options, TR_ANCHOR *anchor)
{
    auto *s = static_cast<IN_NW_STACK *>(pb___ObjCreate(sizeof(IN_NW_STACK), &in___sort_IN_NW_STACK));
    s->imp = in_imp::nwStackImpCreate(options, anchor);
    return s;
}

IN_NW_OPTIONS *inNwStackOptions(IN_NW_STACK *stack)
{
    PB_ASSERT(stack);
    return in_imp::nwStackImpOptions(stack->imp);
}

void inNwStackSetOptions(IN_NW_STACK *stack, IN_NW_OPTIONS *options)
{
    PB_ASSERT(stack);
    in_imp::nwStackImpSetOptions(stack->imp, options);
}

IN_NW_STACK_STATE *inNwStackState(IN_NW_STACK *stack)
{
    PB_ASSERT(stack);
    return in_imp::nwStackImpState(stack->imp);
}

void inNwStackUpdateAddSignalable(IN_NW_STACK *stack, PB_SIGNALABLE *signalable)
{
    PB_ASSERT(stack);
    in_imp::nwStackImpUpdateAddSignalable(stack->imp, signalable);
}

void inNwStackUpdateDelSignalable(IN_NW_STACK *stack, PB_SIGNALABLE *signalable)
{
    PB_ASSERT(stack);
    in_imp::nwStackImpUpdateDelSignalable(stack->imp, signalable);
}

void inNwStackTraceCompleteAnchor(IN_NW_STACK *stack, TR_ANCHOR *anchor)
{
    PB_ASSERT(stack);
    in_imp::nwStackImpTraceCompleteAnchor(stack->imp, anchor);
}

// The configuration system's callbacks; the closure is unused.
namespace {

CS_SORT_BACKEND *backend = nullptr;

pb::Ref<IN_NW_OPTIONS> optionsFrom(PB_STORE *config)
{
    return pb::Ref<IN_NW_OPTIONS>(config ? inNwOptionsRestore(config) : inNwOptionsCreate());
}

PB_OBJ *csTryCreate(void *, PB_STORE *config, TR_ANCHOR *anchor)
{
    return reinterpret_cast<PB_OBJ *>(inNwStackCreate(optionsFrom(config).get(), anchor));
}

PB_STORE *csConfig(void *, PB_OBJ *object, PB_INT)
{
    pb::Ref<IN_NW_OPTIONS> options(inNwStackOptions(inNwStackFrom(object)));
    return inNwOptionsStore(options.get());
}

void csSetConfig(void *, PB_OBJ *object, PB_STORE *config)
{
    inNwStackSetOptions(inNwStackFrom(object), optionsFrom(config).get());
}

PB_STORE *csNormalizeConfig(void *, PB_STORE *config, PB_INT) { return inNwOptionsStore(optionsFrom(config).get()); }

void csTraceCompleteAnchor(void *, PB_OBJ *object, TR_ANCHOR *anchor)
{
    inNwStackTraceCompleteAnchor(inNwStackFrom(object), anchor);
}

} // namespace

void in___NwStackCsStartup(void)
{
    PB_ASSERT(!backend);
    backend = csSortBackendCreate(inNwStackSort(), csTryCreate, csConfig, csSetConfig, csNormalizeConfig, nullptr,
                                  csTraceCompleteAnchor, nullptr);
}

void in___NwStackCsShutdown(void)
{
    pbObjClear(&backend);
    // Stacks that were freed revert on their own process: let them finish while the module still runs.
    in_imp::nwStackImpWaitForHalted();
}
