#include "in/nw/in_nw_interface_flags.h"

namespace {
PB_FLAGSET *interfaceFlags = static_cast<PB_FLAGSET *>(PB___INVALID_PTR);
}

void in___NwInterfaceFlagsStartup(void)
{
    interfaceFlags = pbFlagsetCreate();
    pbFlagsetSetFlagCstr(interfaceFlags, "IN_NW_INTERFACE_FLAG_CANNOT_SET_STATUS", -1,
                         static_cast<uint64_t>(IN_NW_INTERFACE_FLAG_CANNOT_SET_STATUS));
    pbFlagsetSetFlagCstr(interfaceFlags, "IN_NW_INTERFACE_FLAG_HIDE", -1, static_cast<uint64_t>(IN_NW_INTERFACE_FLAG_HIDE));
}

void in___NwInterfaceFlagsShutdown(void)
{
    pbFlagsetRelease(interfaceFlags);
    interfaceFlags = static_cast<PB_FLAGSET *>(PB___INVALID_PTR);
}

PB_INT inNwInterfaceFlagsNormalize(PB_INT flags)
{
    return flags & (IN_NW_INTERFACE_FLAG_CANNOT_SET_STATUS | IN_NW_INTERFACE_FLAG_HIDE);
}

PB_INT inNwInterfaceFlagsFromString(PB_STRING *text)
{
    PB_ASSERT(text);
    return inNwInterfaceFlagsNormalize(static_cast<PB_INT>(pbFlagsetParse(interfaceFlags, text)));
}

PB_STRING *inNwInterfaceFlagsToString(PB_INT flags)
{
    return pbFlagsetGenerate(interfaceFlags, static_cast<uint64_t>(inNwInterfaceFlagsNormalize(flags)));
}
