/* IEEE 802.1Q priority code points for the socket priority of a channel. */
#ifndef IN_QOS_LAYER2_PCP_H
#define IN_QOS_LAYER2_PCP_H

#include "pb/pb_string.h"

PB_EXTERN_C_BEGIN

#define IN_QOS_LAYER2_PCP_BEST_EFFORT ((PB_INT)0)
#define IN_QOS_LAYER2_PCP_BACKGROUND ((PB_INT)1)
#define IN_QOS_LAYER2_PCP_EXCELLENT_EFFORT ((PB_INT)2)
#define IN_QOS_LAYER2_PCP_CRITICAL_APPLICATIONS ((PB_INT)3)
#define IN_QOS_LAYER2_PCP_VIDEO ((PB_INT)4)
#define IN_QOS_LAYER2_PCP_VOICE ((PB_INT)5)
#define IN_QOS_LAYER2_PCP_INTERNETWORK_CONTROL ((PB_INT)6)
#define IN_QOS_LAYER2_PCP_NETWORK_CONTROL ((PB_INT)7)
#define IN_QOS_LAYER2_PCP_OK(v) ((v) >= 0 && (v) <= 7)

/* The value named by text, or -1; text must not be null. */
PB_EXPORT PB_INT inQosLayer2PcpFromString(PB_STRING *text);
/* Precondition: 0 to 7. */
PB_EXPORT PB_STRING *inQosLayer2PcpToString(PB_INT value);

PB_EXPORT void in___QosLayer2PcpStartup(void);
PB_EXPORT void in___QosLayer2PcpShutdown(void);

PB_EXTERN_C_END

#endif
