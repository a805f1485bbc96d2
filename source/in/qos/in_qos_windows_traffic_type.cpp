#include "in/qos/in_qos_windows_traffic_type.h"

#include "in/base/in_enum_table.hpp"

namespace {
in_imp::EnumTable table;
}

void in___QosWindowsTrafficTypeStartup(void)
{
    table.startup({
        {"IN_QOS_WINDOWS_TRAFFIC_TYPE_BEST_EFFORT", IN_QOS_WINDOWS_TRAFFIC_TYPE_BEST_EFFORT},
        {"IN_QOS_WINDOWS_TRAFFIC_TYPE_BACKGROUND", IN_QOS_WINDOWS_TRAFFIC_TYPE_BACKGROUND},
        {"IN_QOS_WINDOWS_TRAFFIC_TYPE_EXCELLENT_EFFORT", IN_QOS_WINDOWS_TRAFFIC_TYPE_EXCELLENT_EFFORT},
        {"IN_QOS_WINDOWS_TRAFFIC_TYPE_AUDIO_VIDEO", IN_QOS_WINDOWS_TRAFFIC_TYPE_AUDIO_VIDEO},
        {"IN_QOS_WINDOWS_TRAFFIC_TYPE_VOICE", IN_QOS_WINDOWS_TRAFFIC_TYPE_VOICE},
        {"IN_QOS_WINDOWS_TRAFFIC_TYPE_CONTROL", IN_QOS_WINDOWS_TRAFFIC_TYPE_CONTROL},
    });
}

void in___QosWindowsTrafficTypeShutdown(void) { table.shutdown(); }

PB_INT inQosWindowsTrafficTypeFromString(PB_STRING *text) { return table.parse(text); }

PB_STRING *inQosWindowsTrafficTypeToString(PB_INT value)
{
    PB_ASSERT(IN_QOS_WINDOWS_TRAFFIC_TYPE_OK(value));
    return table.generate(value);
}
