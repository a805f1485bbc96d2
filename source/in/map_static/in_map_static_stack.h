/* Static map stacks: configuration objects holding static mapping options, from which static maps
 * (in_map_static_map_tcp.h, in_map_static_map_udp.h) compute the public address of a local one. The
 * stack has no process: maps take the options in force when they are created. */
#ifndef IN_MAP_STATIC_STACK_H
#define IN_MAP_STATIC_STACK_H

#include "in/map_static/in_map_static_options.h"
#include "tr/tr_anchor.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inMapStaticStack, IN_MAP_STATIC_STACK);

/* options must be present; the anchor (may be null) is completed with the stack's trace stream. */
PB_EXPORT IN_MAP_STATIC_STACK *inMapStaticStackCreate(IN_MAP_STATIC_OPTIONS *options, TR_ANCHOR *optionalAnchor);
PB_EXPORT IN_MAP_STATIC_OPTIONS *inMapStaticStackOptions(IN_MAP_STATIC_STACK *stack);
PB_EXPORT void inMapStaticStackSetOptions(IN_MAP_STATIC_STACK *stack, IN_MAP_STATIC_OPTIONS *options);
PB_EXPORT void inMapStaticStackTraceCompleteAnchor(IN_MAP_STATIC_STACK *stack, TR_ANCHOR *anchor);

/* The configuration system's backend for IN_MAP_STATIC_STACK. */
PB_EXPORT void in___MapStaticStackCsStartup(void);
PB_EXPORT void in___MapStaticStackCsShutdown(void);

PB_EXTERN_C_END

#endif
