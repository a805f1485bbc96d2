/* Map stacks: configuration objects that follow a backend stack (by name or object) and hold the
 * peer that the backend registered for its sort gives for it (in_map_stack_backend.h). Channels made
 * with a map stack let that peer wrap their own. The peer signal fires when the peer changes, the
 * configuration signal when the options in effect or the peer change. */
#ifndef IN_MAP_STACK_H
#define IN_MAP_STACK_H

#include "in/map/in_map_options.h"
#include "in/map/in_map_stack_peer.h"
#include "pb/pb_signalable.h"
#include "tr/tr_anchor.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inMapStack, IN_MAP_STACK);

/* anchor may be null. The first run is done on return, so an available backend stack gives a peer. */
PB_EXPORT IN_MAP_STACK *inMapStackCreate(IN_MAP_OPTIONS *options, TR_ANCHOR *optionalAnchor);
PB_EXPORT IN_MAP_OPTIONS *inMapStackOptions(IN_MAP_STACK *stack);
PB_EXPORT void inMapStackSetOptions(IN_MAP_STACK *stack, IN_MAP_OPTIONS *options);
PB_EXPORT IN_MAP_STACK_PEER *inMapStackPeer(IN_MAP_STACK *stack);
PB_EXPORT PB_BOOL inMapStackHasPeer(IN_MAP_STACK *stack);
/* One-shot. */
PB_EXPORT void inMapStackPeerAddSignalable(IN_MAP_STACK *stack, PB_SIGNALABLE *signalable);
PB_EXPORT void inMapStackPeerDelSignalable(IN_MAP_STACK *stack, PB_SIGNALABLE *signalable);
/* Options in effect and peer as one pair; either pointer may be null, old references are released. */
PB_EXPORT void in___MapStackConfiguration(IN_MAP_STACK *stack, IN_MAP_OPTIONS **options, IN_MAP_STACK_PEER **peer);
PB_EXPORT void in___MapStackConfigurationAddSignalable(IN_MAP_STACK *stack, PB_SIGNALABLE *signalable);
PB_EXPORT void in___MapStackConfigurationDelSignalable(IN_MAP_STACK *stack, PB_SIGNALABLE *signalable);
PB_EXPORT void inMapStackTraceCompleteAnchor(IN_MAP_STACK *stack, TR_ANCHOR *anchor);

/* The configuration system's backend for the sort IN_MAP_STACK. */
PB_EXPORT void in___MapStackCsStartup(void);
PB_EXPORT void in___MapStackCsShutdown(void);

PB_EXTERN_C_END

#endif
