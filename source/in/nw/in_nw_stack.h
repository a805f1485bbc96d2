/* NW stacks: configuration objects that put one network interface into a configured shape and keep
 * it there. While the options' configuration condition holds (true when none is configured) the stack
 * brings the interface up (status true) and adds the configured unicast address; a failing change is
 * retried after 100, 200, 400 ... ms, at most 300 000 ms apart. When the condition stops holding, the
 * options or the interface change, or the stack is freed, the changes are taken back. */
#ifndef IN_NW_STACK_H
#define IN_NW_STACK_H

#include "in/nw/in_nw_options.h"
#include "in/nw/in_nw_stack_state.h"
#include "pb/pb_signalable.h"
#include "tr/tr_anchor.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inNwStack, IN_NW_STACK);

/* anchor may be null. The stack's first run is done when the call returns. */
PB_EXPORT IN_NW_STACK *inNwStackCreate(IN_NW_OPTIONS *options, TR_ANCHOR *anchor);
PB_EXPORT IN_NW_OPTIONS *inNwStackOptions(IN_NW_STACK *stack);
PB_EXPORT void inNwStackSetOptions(IN_NW_STACK *stack, IN_NW_OPTIONS *options);
PB_EXPORT IN_NW_STACK_STATE *inNwStackState(IN_NW_STACK *stack);
/* Signalled when the options in effect or the interface in use change; one-shot. */
PB_EXPORT void inNwStackUpdateAddSignalable(IN_NW_STACK *stack, PB_SIGNALABLE *signalable);
PB_EXPORT void inNwStackUpdateDelSignalable(IN_NW_STACK *stack, PB_SIGNALABLE *signalable);
PB_EXPORT void inNwStackTraceCompleteAnchor(IN_NW_STACK *stack, TR_ANCHOR *anchor);

/* The configuration system's backend for the sort IN_NW_STACK. */
PB_EXPORT void in___NwStackCsStartup(void);
PB_EXPORT void in___NwStackCsShutdown(void);

PB_EXTERN_C_END

#endif
