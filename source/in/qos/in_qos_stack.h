/* QoS stacks: configuration objects holding the QoS options (in_qos_options.h) that channels made
 * with them apply to their sockets when they configure them. A change that leaves the options equal
 * only replaces the object; a real change goes to the trace and asserts the configuration signal. */
#ifndef IN_QOS_STACK_H
#define IN_QOS_STACK_H

#include "in/qos/in_qos_options.h"
#include "pb/pb_signalable.h"
#include "tr/tr_anchor.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inQosStack, IN_QOS_STACK);

/* anchor may be null. */
PB_EXPORT IN_QOS_STACK *inQosStackCreate(IN_QOS_OPTIONS *options, TR_ANCHOR *optionalAnchor);
PB_EXPORT IN_QOS_OPTIONS *inQosStackOptions(IN_QOS_STACK *stack);
PB_EXPORT void inQosStackSetOptions(IN_QOS_STACK *stack, IN_QOS_OPTIONS *options);
/* The current options into *options, releasing what it held. */
PB_EXPORT void in___QosStackConfiguration(IN_QOS_STACK *stack, IN_QOS_OPTIONS **options);
/* One-shot: signalled on the next change that is not equal. */
PB_EXPORT void in___QosStackConfigurationAddSignalable(IN_QOS_STACK *stack, PB_SIGNALABLE *signalable);
PB_EXPORT void in___QosStackConfigurationDelSignalable(IN_QOS_STACK *stack, PB_SIGNALABLE *signalable);
PB_EXPORT void inQosStackTraceCompleteAnchor(IN_QOS_STACK *stack, TR_ANCHOR *anchor);

/* The configuration system's backend for the sort IN_QOS_STACK. */
PB_EXPORT void in___QosStackCsStartup(void);
PB_EXPORT void in___QosStackCsShutdown(void);

PB_EXTERN_C_END

#endif
