#include "in/nw/in_nw_interface_status.h"

#include "in/base/in_enum_table.hpp"

namespace {
in_imp::EnumTable statuses;
}

void in___NwInterfaceStatusStartup(void)
{
    statuses.startup({{"IN_NW_INTERFACE_STATUS_DOWN", IN_NW_INTERFACE_STATUS_DOWN},
                      {"IN_NW_INTERFACE_STATUS_UP", IN_NW_INTERFACE_STATUS_UP}});
}

void in___NwInterfaceStatusShutdown(void) { statuses.shutdown(); }

PB_INT inNwInterfaceStatusFromString(PB_STRING *text) { return statuses.parse(text); }

PB_STRING *inNwInterfaceStatusToString(PB_INT status)
{
    PB_ASSERT(IN_NW_INTERFACE_STATUS_OK(status));
    return statuses.generate(status);
}
