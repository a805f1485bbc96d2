#include "in/filter/in_filter_entry_flags.h"

#include "pb/pb_flagset.h"

namespace {
PB_FLAGSET *entryFlags = static_cast<PB_FLAGSET *>(PB___INVALID_PTR);

void define(const char *name, PB_INT value)
{
    PB_ASSERT(!pbFlagsetHasFlagCstr(entryFlags, name, -1));
    pbFlagsetSetFlagCstr(entryFlags, name, -1, static_cast<uint64_t>(value));
}
} // namespace

void in___FilterEntryFlagsStartup(void)
{
    entryFlags = nullptr;
    entryFlags = pbFlagsetCreate();
    define("IN_FILTER_ENTRY_FLAG_ADDRESS", IN_FILTER_ENTRY_FLAG_ADDRESS);
    define("IN_FILTER_ENTRY_FLAG_DNS_QUERY_ADDRESSES", IN_FILTER_ENTRY_FLAG_DNS_QUERY_ADDRESSES);
    define("IN_FILTER_ENTRY_FLAG_DNS_QUERY_SRV", IN_FILTER_ENTRY_FLAG_DNS_QUERY_SRV);
}

void in___FilterEntryFlagsShutdown(void)
{
    pbFlagsetRelease(entryFlags);
    entryFlags = static_cast<PB_FLAGSET *>(PB___INVALID_PTR);
}

PB_INT inFilterEntryFlagsNormalize(PB_INT flags)
{
    return flags & (IN_FILTER_ENTRY_FLAG_ADDRESS | IN_FILTER_ENTRY_FLAG_DNS_QUERY_ADDRESSES | IN_FILTER_ENTRY_FLAG_DNS_QUERY_SRV);
}

PB_INT inFilterEntryFlagsFromString(PB_STRING *text)
{
    PB_ASSERT(text);
    return inFilterEntryFlagsNormalize(static_cast<PB_INT>(pbFlagsetParse(entryFlags, text)));
}

PB_STRING *inFilterEntryFlagsToString(PB_INT flags)
{
    return pbFlagsetGenerate(entryFlags, static_cast<uint64_t>(inFilterEntryFlagsNormalize(flags)));
}
