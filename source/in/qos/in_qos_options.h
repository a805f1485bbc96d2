/* Packet marking for channels: a defaults class and three markings (layer-3 TOS byte, layer-2 PCP,
 * Windows traffic type), each either explicit or following the class. A value object, copied on
 * write; options compare field by field. */
#ifndef IN_QOS_OPTIONS_H
#define IN_QOS_OPTIONS_H

#include "in/qos/in_qos_defaults.h"
#include "in/qos/in_qos_layer2_pcp.h"
#include "in/qos/in_qos_windows_traffic_type.h"
#include "pb/pb_store.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inQosOptions, IN_QOS_OPTIONS);

/* Class none, every marking following it. */
PB_EXPORT IN_QOS_OPTIONS *inQosOptionsCreate(void);
PB_EXPORT IN_QOS_OPTIONS *inQosOptionsCreateFrom(IN_QOS_OPTIONS *source);

PB_EXPORT PB_INT inQosOptionsDefaults(IN_QOS_OPTIONS *options);
/* Markings that follow the class take the new class's values; explicit ones stay. */
PB_EXPORT void inQosOptionsSetDefaults(IN_QOS_OPTIONS **options, PB_INT defaults);

PB_EXPORT PB_INT inQosOptionsLayer3Tos(IN_QOS_OPTIONS *options);
/* Keeps the low byte. */
PB_EXPORT void inQosOptionsSetLayer3Tos(IN_QOS_OPTIONS **options, PB_INT tos);
PB_EXPORT PB_BOOL inQosOptionsLayer3TosDefault(IN_QOS_OPTIONS *options);
PB_EXPORT void inQosOptionsSetLayer3TosDefault(IN_QOS_OPTIONS **options);

PB_EXPORT PB_INT inQosOptionsLayer2Pcp(IN_QOS_OPTIONS *options);
/* Precondition: 0 to 7. */
PB_EXPORT void inQosOptionsSetLayer2Pcp(IN_QOS_OPTIONS **options, PB_INT pcp);
PB_EXPORT PB_BOOL inQosOptionsLayer2PcpDefault(IN_QOS_OPTIONS *options);
PB_EXPORT void inQosOptionsSetLayer2PcpDefault(IN_QOS_OPTIONS **options);

PB_EXPORT PB_INT inQosOptionsWindowsTrafficType(IN_QOS_OPTIONS *options);
/* Precondition: 0 to 5. */
PB_EXPORT void inQosOptionsSetWindowsTrafficType(IN_QOS_OPTIONS **options, PB_INT trafficType);
PB_EXPORT PB_BOOL inQosOptionsWindowsTrafficTypeDefault(IN_QOS_OPTIONS *options);
PB_EXPORT void inQosOptionsSetWindowsTrafficTypeDefault(IN_QOS_OPTIONS **options);

/* "defaults" always; "layer3Tos" ("0x" and two hex digits), "layer2Pcp" and "windowsTrafficType"
 * when explicit or storeDefaults. */
PB_EXPORT PB_STORE *inQosOptionsStore(IN_QOS_OPTIONS *options, PB_BOOL storeDefaults);
/* Never fails; values out of range are ignored. */
PB_EXPORT IN_QOS_OPTIONS *inQosOptionsRestore(PB_STORE *store);

PB_EXTERN_C_END

#endif
