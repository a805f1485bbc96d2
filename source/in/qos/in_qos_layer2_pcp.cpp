#include "in/qos/in_qos_layer2_pcp.h"

#include "in/base/in_enum_table.hpp"

namespace {
in_imp::EnumTable table;
}

void in___QosLayer2PcpStartup(void)
{
    table.startup({
        {"IN_QOS_LAYER2_PCP_BEST_EFFORT", IN_QOS_LAYER2_PCP_BEST_EFFORT},
        {"IN_QOS_LAYER2_PCP_BACKGROUND", IN_QOS_LAYER2_PCP_BACKGROUND},
        {"IN_QOS_LAYER2_PCP_EXCELLENT_EFFORT", IN_QOS_LAYER2_PCP_EXCELLENT_EFFORT},
        {"IN_QOS_LAYER2_PCP_CRITICAL_APPLICATIONS", IN_QOS_LAYER2_PCP_CRITICAL_APPLICATIONS},
        {"IN_QOS_LAYER2_PCP_VIDEO", IN_QOS_LAYER2_PCP_VIDEO},
        {"IN_QOS_LAYER2_PCP_VOICE", IN_QOS_LAYER2_PCP_VOICE},
        {"IN_QOS_LAYER2_PCP_INTERNETWORK_CONTROL", IN_QOS_LAYER2_PCP_INTERNETWORK_CONTROL},
        {"IN_QOS_LAYER2_PCP_NETWORK_CONTROL", IN_QOS_LAYER2_PCP_NETWORK_CONTROL},
    });
}

void in___QosLayer2PcpShutdown(void) { table.shutdown(); }

PB_INT inQosLayer2PcpFromString(PB_STRING *text) { return table.parse(text); }

PB_STRING *inQosLayer2PcpToString(PB_INT value)
{
    PB_ASSERT(IN_QOS_LAYER2_PCP_OK(value));
    return table.generate(value);
}
