#include "in/tcp/in_tcp_flags.h"

#include "pb/pb_flagset.h"

namespace {

PB_FLAGSET *tcpFlags = static_cast<PB_FLAGSET *>(PB___INVALID_PTR);

// The text of every normalized flag set, made once: each channel's trace shows its flags, and
// strings are shared copy-on-write.
constexpr PB_INT kAllFlags = IN_TCP_FLAG_NO_DELAY | IN_TCP_FLAG_KEEP_ALIVE | IN_TCP_FLAG_SUPPRESS_TRACE;
PB_STRING *flagTexts[kAllFlags + 1] = {};

void defineFlag(const char *name, PB_INT value)
{
    PB_ASSERT(!pbFlagsetHasFlagCstr(tcpFlags, name, -1));
    pbFlagsetSetFlagCstr(tcpFlags, name, -1, static_cast<uint64_t>(value));
}

} // namespace

void in___TcpFlagsStartup(void)
{
    tcpFlags = nullptr;
    tcpFlags = pbFlagsetCreate();
    defineFlag("IN_TCP_FLAG_NO_DELAY", IN_TCP_FLAG_NO_DELAY);
    defineFlag("IN_TCP_FLAG_KEEP_ALIVE", IN_TCP_FLAG_KEEP_ALIVE);
    defineFlag("IN_TCP_FLAG_SUPPRESS_TRACE", IN_TCP_FLAG_SUPPRESS_TRACE);
    for (PB_INT f = 0; f <= kAllFlags; ++f)
        flagTexts[f] = inTcpFlagsNormalize(f) == f ? pbFlagsetGenerate(tcpFlags, static_cast<uint64_t>(f)) : nullptr;
}

void in___TcpFlagsShutdown(void)
{
    for (PB_STRING *&text : flagTexts)
        pbObjClear(&text);
    pbFlagsetRelease(tcpFlags);
    tcpFlags = static_cast<PB_FLAGSET *>(PB___INVALID_PTR);
}

PB_INT inTcpFlagsNormalize(PB_INT flags)
{
    return flags & (IN_TCP_FLAG_NO_DELAY | IN_TCP_FLAG_KEEP_ALIVE | IN_TCP_FLAG_SUPPRESS_TRACE);
}

PB_INT inTcpFlagsFromString(PB_STRING *text)
{
    PB_ASSERT(text);
    return inTcpFlagsNormalize(static_cast<PB_INT>(pbFlagsetParse(tcpFlags, text)));
}

PB_STRING *inTcpFlagsToString(PB_INT flags)
{
    PB_STRING *text = flagTexts[inTcpFlagsNormalize(flags)];
    PB_ASSERT(text);
    pbObjRetain(text);
    return text;
}
