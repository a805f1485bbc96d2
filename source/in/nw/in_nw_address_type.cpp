#include "in/nw/in_nw_address_type.h"

#include "in/base/in_enum_table.hpp"

namespace {
in_imp::EnumTable addressTypes;
}

void in___NwAddressTypeStartup(void) { addressTypes.startup({{"IN_NW_ADDRESS_TYPE_MAC", IN_NW_ADDRESS_TYPE_MAC}}); }

void in___NwAddressTypeShutdown(void) { addressTypes.shutdown(); }

PB_INT inNwAddressTypeFromString(PB_STRING *text) { return addressTypes.parse(text); }

PB_STRING *inNwAddressTypeToString(PB_INT type)
{
    PB_ASSERT(IN_NW_ADDRESS_TYPE_OK(type));
    return addressTypes.generate(type);
}
