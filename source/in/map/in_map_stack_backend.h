/* The module-wide registry of map stack backends: one create-peer function per sort of backend stack
 * objects. The registration lasts as long as the returned handle. */
#ifndef IN_MAP_STACK_BACKEND_H
#define IN_MAP_STACK_BACKEND_H

#include "in/map/in_map_stack_peer.h"

PB_EXTERN_C_BEGIN

/* Returns a new peer for the backend stack object; never null. */
typedef IN_MAP_STACK_PEER *(*IN_MAP_STACK_BACKEND_CREATE_PEER_FUNC)(PB_OBJ *context, PB_OBJ *backendStack);

PB_TYPE_DECLARE(inMapStackBackend, IN_MAP_STACK_BACKEND);

/* Precondition: no backend is registered for backendSort yet. context may be null (retained). */
PB_EXPORT IN_MAP_STACK_BACKEND *inMapStackBackendCreate(const PB_SORT *backendSort, IN_MAP_STACK_BACKEND_CREATE_PEER_FUNC createPeerFunc,
                                                        PB_OBJ *optionalContext);
/* Null when no backend is registered for the object's sort. The registry's lock is held while the
 * create-peer function runs, so it must not register or unregister backends. */
PB_EXPORT IN_MAP_STACK_PEER *in___MapStackBackendTryCreatePeer(PB_OBJ *backendStack);

PB_EXPORT void in___MapStackBackendStartup(void);
PB_EXPORT void in___MapStackBackendShutdown(void);

PB_EXTERN_C_END

#endif
