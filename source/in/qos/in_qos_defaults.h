/* QoS defaults classes: each gives a TOS byte, a PCP and a traffic type to the markings of QoS options
 * that are not set explicitly. */
#ifndef IN_QOS_DEFAULTS_H
#define IN_QOS_DEFAULTS_H

#include "pb/pb_string.h"

PB_EXTERN_C_BEGIN

#define IN_QOS_DEFAULTS_NONE ((PB_INT)0)
#define IN_QOS_DEFAULTS_IPC ((PB_INT)1)
#define IN_QOS_DEFAULTS_VOICE ((PB_INT)2)
#define IN_QOS_DEFAULTS_SIGNALING ((PB_INT)3)
#define IN_QOS_DEFAULTS_OK(v) ((v) >= 0 && (v) <= 3)

/* The value named by text, or -1; text must not be null. */
PB_EXPORT PB_INT inQosDefaultsFromString(PB_STRING *text);
/* Precondition: 0 to 3. */
PB_EXPORT PB_STRING *inQosDefaultsToString(PB_INT value);

/* The class's markings; precondition: 0 to 3. */
PB_EXPORT PB_INT in___QosDefaultsLayer3Tos(PB_INT defaults);
PB_EXPORT PB_INT in___QosDefaultsLayer2Pcp(PB_INT defaults);
PB_EXPORT PB_INT in___QosDefaultsWindowsTrafficType(PB_INT defaults);

PB_EXPORT void in___QosDefaultsStartup(void);
PB_EXPORT void in___QosDefaultsShutdown(void);

PB_EXTERN_C_END

#endif
