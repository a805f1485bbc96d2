#include "in/map/in_map_stack_backend.h"

#include "in/in_module.h"
#include "pb/pb_dict.h"
#include "pb/pb_monitor.h"
#include "pb/pb_ref.hpp"

// The registered closure; the handle holds it and unregisters it when it goes.
struct IN___MAP_STACK_BACKEND_CLOSURE {
    PB___OBJ_HEADER header;
    const PB_SORT *backendSort;
    IN_MAP_STACK_BACKEND_CREATE_PEER_FUNC createPeer;
    PB_OBJ *context;
};

struct IN_MAP_STACK_BACKEND {
    PB___OBJ_HEADER header;
    IN___MAP_STACK_BACKEND_CLOSURE *closure;
};

namespace {

PB_MONITOR *registryMonitor = static_cast<PB_MONITOR *>(PB___INVALID_PTR);
PB_DICT *registry = static_cast<PB_DICT *>(PB___INVALID_PTR); // sort -> closure

void closureFree(PB_OBJ *o) { pbObjClear(&reinterpret_cast<IN___MAP_STACK_BACKEND_CLOSURE *>(o)->context); }

void backendFree(PB_OBJ *o);

} // namespace

PB_SORT_DEFINE(in___sort_IN___MAP_STACK_BACKEND_CLOSURE, &in___module, "IN___MAP_STACK_BACKEND_CLOSURE", closureFree, nullptr, nullptr);
PB_SORT_DEFINE(in___sort_IN_MAP_STACK_BACKEND, &in___module, "IN_MAP_STACK_BACKEND", backendFree, nullptr, nullptr);
PB_TYPE_DEFINE(inMapStackBackend, IN_MAP_STACK_BACKEND, in___sort_IN_MAP_STACK_BACKEND)

namespace {

void backendFree(PB_OBJ *o)
{
    auto *b = reinterpret_cast<IN_MAP_STACK_BACKEND *>(o);
    pbMonitorEnter(registryMonitor);
    pb::Ref<PB_OBJ> registered(pbDictSortKey(registry, b->closure->backendSort));
    PB_ASSERT(registered.get() == reinterpret_cast<PB_OBJ *>(b->closure));
    pbDictDelSortKey(&registry, b->closure->backendSort);
    pbMonitorLeave(registryMonitor);
    pbObjClear(&b->closure);
}

} // namespace

void in___MapStackBackendStartup(void)
{
    registryMonitor = pbMonitorCreate();
    registry = pbDictCreate();
}

void in___MapStackBackendShutdown(void)
{
    pbObjRelease(registry);
    registry = static_cast<PB_DICT *>(PB___INVALID_PTR);
    pbObjRelease(registryMonitor);
    registryMonitor = static_cast<PB_MONITOR *>(PB___INVALID_PTR);
}

IN_MAP_STACK_BACKEND *inMapStackBackendCreate(const PB_SORT *backendSort, IN_MAP_STACK_BACKEND_CREATE_PEER_FUNC createPeerFunc,
                                              PB_OBJ *optionalContext)
{
    PB_ASSERT(backendSort);
    PB_ASSERT(createPeerFunc);
    auto *c = static_cast<IN___MAP_STACK_BACKEND_CLOSURE *>(
        pb___ObjCreate(sizeof(IN___MAP_STACK_BACKEND_CLOSURE), &in___sort_IN___MAP_STACK_BACKEND_CLOSURE));
    c->backendSort = backendSort;
    c->createPeer = createPeerFunc;
    pbObjSet(&c->context, optionalContext);
    pbMonitorEnter(registryMonitor);
    PB_ASSERT(!pb::Ref<PB_OBJ>(pbDictSortKey(registry, backendSort)));
    pbDictSetSortKey(&registry, backendSort, reinterpret_cast<PB_OBJ *>(c));
    pbMonitorLeave(registryMonitor);
    auto *b = static_cast<IN_MAP_STACK_BACKEND *>(pb___ObjCreate(sizeof(IN_MAP_STACK_BACKEND), &in___sort_IN_MAP_STACK_BACKEND));
    b->closure = c;
    return b;
}

IN_MAP_STACK_PEER *in___MapStackBackendTryCreatePeer(PB_OBJ *backendStack)
{
    PB_ASSERT(backendStack);
    pbMonitorEnter(registryMonitor);
    pb::Ref<PB_OBJ> found(pbDictSortKey(registry, pbObjSort(backendStack)));
    auto *c = reinterpret_cast<IN___MAP_STACK_BACKEND_CLOSURE *>(found.get());
    IN_MAP_STACK_PEER *peer = nullptr;
    if (c) {
        peer = c->createPeer(c->context, backendStack);
        PB_ASSERT(peer);
    }
    pbMonitorLeave(registryMonitor);
    return peer;
}
