/* The static map stack as a map-stack backend: registered for the IN_MAP_STATIC_STACK sort at module
 * startup, so a map stack that follows a static map stack gets a peer whose wrap functions put the
 * channel wrappers (in_map_static_tcp_channel_closure.h and its two siblings) around channel peers. */
#ifndef IN_MAP_STATIC_STACK_BACKEND_H
#define IN_MAP_STATIC_STACK_BACKEND_H

#include "in/map/in_map_stack_peer.h"
#include "in/map_static/in_map_static_stack.h"

PB_EXTERN_C_BEGIN

/* A map stack peer with the static stack as its backend; stack must be present. */
PB_EXPORT IN_MAP_STACK_PEER *in___MapStaticStackPeerCreate(IN_MAP_STATIC_STACK *stack);

PB_EXPORT void in___MapStaticStackBackendStartup(void);
PB_EXPORT void in___MapStaticStackBackendShutdown(void);

PB_EXTERN_C_END

#endif
