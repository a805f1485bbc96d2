#include "in/qos/in_qos_defaults.h"

#include "in/base/in_enum_table.hpp"
#include "in/qos/in_qos_layer2_pcp.h"
#include "in/qos/in_qos_windows_traffic_type.h"

namespace {
in_imp::EnumTable table;

struct Markings {
    PB_INT tos, pcp, trafficType;
};

// IPC and signalling share their markings: 0xA0 is DSCP 40 (class selector 5), 0xB8 DSCP 46
// (expedited forwarding), both shifted into the upper six bits of the TOS byte.
constexpr Markings markings[] = {
    {0x00, IN_QOS_LAYER2_PCP_BEST_EFFORT, IN_QOS_WINDOWS_TRAFFIC_TYPE_BEST_EFFORT},
    {0xA0, IN_QOS_LAYER2_PCP_EXCELLENT_EFFORT, IN_QOS_WINDOWS_TRAFFIC_TYPE_EXCELLENT_EFFORT},
    {0xB8, IN_QOS_LAYER2_PCP_VOICE, IN_QOS_WINDOWS_TRAFFIC_TYPE_VOICE},
    {0xA0, IN_QOS_LAYER2_PCP_EXCELLENT_EFFORT, IN_QOS_WINDOWS_TRAFFIC_TYPE_EXCELLENT_EFFORT},
};

const Markings &of(PB_INT defaults)
{
    PB_ASSERT(IN_QOS_DEFAULTS_OK(defaults));
    return markings[defaults];
}
} // namespace

PB_INT in___QosDefaultsLayer3Tos(PB_INT defaults) { return of(defaults).tos; }
PB_INT in___QosDefaultsLayer2Pcp(PB_INT defaults) { return of(defaults).pcp; }
PB_INT in___QosDefaultsWindowsTrafficType(PB_INT defaults) { return of(defaults).trafficType; }

void in___QosDefaultsStartup(void)
{
    table.startup({
        {"IN_QOS_DEFAULTS_NONE", IN_QOS_DEFAULTS_NONE},
        {"IN_QOS_DEFAULTS_IPC", IN_QOS_DEFAULTS_IPC},
        {"IN_QOS_DEFAULTS_VOICE", IN_QOS_DEFAULTS_VOICE},
        {"IN_QOS_DEFAULTS_SIGNALING", IN_QOS_DEFAULTS_SIGNALING},
    });
}

void in___QosDefaultsShutdown(void) { table.shutdown(); }

PB_INT inQosDefaultsFromString(PB_STRING *text) { return table.parse(text); }

PB_STRING *inQosDefaultsToString(PB_INT value)
{
    PB_ASSERT(IN_QOS_DEFAULTS_OK(value));
    return table.generate(value);
}
