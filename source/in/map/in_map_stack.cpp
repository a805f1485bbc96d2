#include "in/map/in_map_stack.h"

#include "cs/cs_sort_backend.h"
#include "in/in_module.h"
#include "in/map/in_map_stack_imp.hpp"
#include "pb/pb_ref.hpp"

struct IN_MAP_STACK {
    PB___OBJ_HEADER header;
    IN___MAP_STACK_IMP *imp;
};

namespace {

void stackFree(PB_OBJ *o)
{
    auto *s = reinterpret_cast<IN_MAP_STACK *>(o);
    in_imp::mapStackImpHalt(s->imp);
    pbObjClear(&s->imp);
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_MAP_STACK, &in___module, "IN_MAP_STACK", stackFree, nullptr, nullptr);
PB_TYPE_DEFINE(inMapStack, IN_MAP_STACK, in___sort_IN_MAP_STACK)

IN_MAP_STACK *inMapStackCreate(IN_MAP_OPTIONS *options, TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(options);
    auto *s = static_cast<IN_MAP_STACK *>(pb___ObjCreate(sizeof(IN_MAP_STACK), &in___sort_IN_MAP_STACK));
    s->imp = in_imp::mapStackImpCreate(options, optionalAnchor);
    return s;
}

IN_MAP_OPTIONS *inMapStackOptions(IN_MAP_STACK *stack)
{
    PB_ASSERT(stack);
    return in_imp::mapStackImpOptions(stack->imp);
}

void inMapStackSetOptions(IN_MAP_STACK *stack, IN_MAP_OPTIONS *options)
{
    PB_ASSERT(stack);
    in_imp::mapStackImpSetOptions(stack->imp, options);
}

IN_MAP_STACK_PEER *inMapStackPeer(IN_MAP_STACK *stack)
{
    PB_ASSERT(stack);
    IN_MAP_STACK_PEER *peer = nullptr;
    in_imp::mapStackImpConfiguration(stack->imp, nullptr, &peer);
    return peer;
}

PB_BOOL inMapStackHasPeer(IN_MAP_STACK *stack)
{
    pb::Ref<IN_MAP_STACK_PEER> peer(inMapStackPeer(stack));
    return peer ? PB_TRUE : PB_FALSE;
}

void inMapStackPeerAddSignalable(IN_MAP_STACK *stack, PB_SIGNALABLE *signalable)
{
    PB_ASSERT(stack);
    in_imp::mapStackImpPeerAddSignalable(stack->imp, signalable);
}

void inMapStackPeerDelSignalable(IN_MAP_STACK *stack, PB_SIGNALABLE *signalable)
{
    PB_ASSERT(stack);
    in_imp::mapStackImpPeerDelSignalable(stack->imp, signalable);
}

void in___MapStackConfiguration(IN_MAP_STACK *stack, IN_MAP_OPTIONS **options, IN_MAP_STACK_PEER **peer)
{
    PB_ASSERT(stack);
    in_imp::mapStackImpConfiguration(stack->imp, options, peer);
}

void in___MapStackConfigurationAddSignalable(IN_MAP_STACK *stack, PB_SIGNALABLE *signalable)
{
    PB_ASSERT(stack);
    in_imp::mapStackImpConfigurationAddSignalable(stack->imp, signalable);
}

void in___MapStackConfigurationDelSignalable(IN_MAP_STACK *stack, PB_SIGNALABLE *signalable)
{
    PB_ASSERT(stack);
    in_imp::mapStackImpConfigurationDelSignalable(stack->imp, signalable);
}

void inMapStackTraceCompleteAnchor(IN_MAP_STACK *stack, TR_ANCHOR *anchor)
{
    PB_ASSERT(stack);
    in_imp::mapStackImpTraceCompleteAnchor(stack->imp, anchor);
}

// The configuration system's callbacks; the closure is unused.
namespace {

CS_SORT_BACKEND *backend = nullptr;

pb::Ref<IN_MAP_OPTIONS> optionsFrom(PB_STORE *config)
{
    return pb::Ref<IN_MAP_OPTIONS>(config ? inMapOptionsRestore(config) : inMapOptionsCreate());
}

PB_OBJ *csTryCreate(void *, PB_STORE *config, TR_ANCHOR *anchor)
{
    return inMapStackObj(inMapStackCreate(optionsFrom(config).get(), anchor));
}

PB_STORE *csConfig(void *, PB_OBJ *object, PB_INT)
{
    pb::Ref<IN_MAP_OPTIONS> options(inMapStackOptions(inMapStackFrom(object)));
    return inMapOptionsStore(options.get());
}

void csSetConfig(void *, PB_OBJ *object, PB_STORE *config)
{
    inMapStackSetOptions(inMapStackFrom(object), optionsFrom(config).get());
}

PB_STORE *csNormalizeConfig(void *, PB_STORE *config, PB_INT) { return inMapOptionsStore(optionsFrom(config).get()); }

void csTraceCompleteAnchor(void *, PB_OBJ *object, TR_ANCHOR *anchor)
{
    inMapStackTraceCompleteAnchor(inMapStackFrom(object), anchor);
}

} // namespace

void in___MapStackCsStartup(void)
{
    PB_ASSERT(!backend);
    backend = csSortBackendCreate(inMapStackSort(), csTryCreate, csConfig, csSetConfig, csNormalizeConfig, nullptr,
                                  csTraceCompleteAnchor, nullptr);
}

void in___MapStackCsShutdown(void) { pbObjClear(&backend); }
