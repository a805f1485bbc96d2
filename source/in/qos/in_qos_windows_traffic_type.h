/* Traffic types of the Windows QoS interface; on this platform they are carried as configuration only. */
#ifndef IN_QOS_WINDOWS_TRAFFIC_TYPE_H
#define IN_QOS_WINDOWS_TRAFFIC_TYPE_H

#include "pb/pb_string.h"

PB_EXTERN_C_BEGIN

#define IN_QOS_WINDOWS_TRAFFIC_TYPE_BEST_EFFORT ((PB_INT)0)
#define IN_QOS_WINDOWS_TRAFFIC_TYPE_BACKGROUND ((PB_INT)1)
#define IN_QOS_WINDOWS_TRAFFIC_TYPE_EXCELLENT_EFFORT ((PB_INT)2)
#define IN_QOS_WINDOWS_TRAFFIC_TYPE_AUDIO_VIDEO ((PB_INT)3)
#define IN_QOS_WINDOWS_TRAFFIC_TYPE_VOICE ((PB_INT)4)
#define IN_QOS_WINDOWS_TRAFFIC_TYPE_CONTROL ((PB_INT)5)
#define IN_QOS_WINDOWS_TRAFFIC_TYPE_OK(v) ((v) >= 0 && (v) <= 5)

/* The value named by text, or -1; text must not be null. */
PB_EXPORT PB_INT inQosWindowsTrafficTypeFromString(PB_STRING *text);
/* Precondition: 0 to 5. */
PB_EXPORT PB_STRING *inQosWindowsTrafficTypeToString(PB_INT value);

PB_EXPORT void in___QosWindowsTrafficTypeStartup(void);
PB_EXPORT void in___QosWindowsTrafficTypeShutdown(void);

PB_EXTERN_C_END

#endif
