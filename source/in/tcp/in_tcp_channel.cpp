#include "in/tcp/in_tcp_channel.h"

#include "in/in_module.h"
#include "in/tcp/in_tcp_channel_support.hpp"
#include "in/tcp/in_tcp_channel_unix.h"
#include "in/tcp/in_tcp_flags.h"
#include "in/tcp/in_tcp_options.h"
#include "pb/pb_mem.h"
#include "pb/pb_monitor.h"
#include "pb/pb_ref.hpp"
#include "tr/tr_system.h"

struct IN_TCP_CHANNEL {
    PB___OBJ_HEADER header;
    TR_STREAM *stream;
    IN_STACK *stack;
    IN_QOS_STACK *qosStack;
    IN_MAP_STACK *mapStack;
    IN_FILTER *filter;
    IN_TCP_CHANNEL_PEER *peer;
    IN_TCP_ADDRESS *localAddress;
    IN_TCP_ADDRESS *remoteAddress;
    PB_INT flags;
    PB_MONITOR *monitor; // made by the first inTcpChannelReceive (most callers use the byte calls)
    uint8_t *scratch; // receive area of inTcpChannelReceive, guarded by monitor; never shrinks
    PB_INT scratchSize;
};
// Objects come in blocks of 16 bytes: a field more takes the next one for every channel.
static_assert(sizeof(IN_TCP_CHANNEL) <= 176, "IN_TCP_CHANNEL outgrew its block");

namespace {

void channelFree(PB_OBJ *obj)
{
    auto *ch = reinterpret_cast<IN_TCP_CHANNEL *>(obj);
    if (ch->peer) {
        const PB_BOOL end = inTcpChannelPeerEnd(ch->peer);
        const PB_BOOL error = inTcpChannelPeerError(ch->peer);
        const PB_BOOL mapped = inTcpChannelPeerMapped(ch->peer);
        const PB_BOOL active = inTcpChannelPeerActive(ch->peer);
        if (error)
            trStreamSetNotable(ch->stream);
        trStreamTextFormatCstr(ch->stream, "[in___TcpChannelFreeFunc()] end: %b, error: %b, mapped: %b, active: %b", -1,
                               end, error, mapped, active);
        // A remote that failed before ever answering is kept away for a while (when the stack's
        // options enable the blacklist).
        if (error && mapped && !active && ch->remoteAddress)
            in___StackTcpBlacklist(ch->stack, ch->remoteAddress);
    }
    pbMemFree(ch->scratch);
    ch->scratch = nullptr;
    pbObjClear(&ch->monitor);
    pbObjClear(&ch->remoteAddress);
    pbObjClear(&ch->localAddress);
    pbObjClear(&ch->peer);
    pbObjClear(&ch->filter);
    pbObjClear(&ch->mapStack);
    pbObjClear(&ch->qosStack);
    pbObjClear(&ch->stack);
    pbObjClear(&ch->stream);
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_TCP_CHANNEL, &in___module, "IN_TCP_CHANNEL", channelFree, nullptr, nullptr);
PB_TYPE_DEFINE(inTcpChannel, IN_TCP_CHANNEL, in___sort_IN_TCP_CHANNEL)

namespace {

// Step 1 of both creations.
IN_TCP_CHANNEL *channelMake(IN_STACK *stack, IN_QOS_STACK *qos, IN_MAP_STACK *map, IN_FILTER *filter, PB_INT flags,
                            TR_ANCHOR *anchor)
{
    PB_ASSERT(stack);
    auto *ch = static_cast<IN_TCP_CHANNEL *>(pb___ObjCreate(sizeof(IN_TCP_CHANNEL), &in___sort_IN_TCP_CHANNEL));
    ch->flags = inTcpFlagsNormalize(flags);
    ch->stream = trStreamCreateCstr("IN_TCP_CHANNEL", -1);
    if (anchor)
        trAnchorComplete(anchor, ch->stream);
    trStreamSetPayloadTypeCstr(ch->stream, "PB_BUFFER", -1);
    {
        pb::Ref<TR_ANCHOR> a(trAnchorCreate(ch->stream, 18));
        inStackTraceCompleteAnchor(stack, a.get());
    }
    in_tcp::anchorOptional(ch->stream, qos, map, filter);
    pbObjSet(&ch->stack, stack);
    pbObjSet(&ch->qosStack, qos);
    pbObjSet(&ch->mapStack, map);
    pbObjSet(&ch->filter, filter);
    return ch;
}

// Step 6: the map stack's wrapper replaces the peer. False (texts written) on failure.
bool wrapWithMapStack(IN_TCP_CHANNEL *ch, const char *where)
{
    if (!ch->mapStack)
        return true;
#ifdef IN___TCP_HAVE_MAP_STACK
    pb::Ref<IN_MAP_STACK_PEER> mapPeer(inMapStackPeer(ch->mapStack));
    if (!mapPeer) {
        trStreamSetNotable(ch->stream);
        trStreamTextFormatCstr(ch->stream, "[%s()] inMapStackPeer(): null", -1,
                               pb::Ref<PB_STRING>(pbStringCreateFromCstr(where, -1)).get());
        return false;
    }
    pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(ch->stream, 12));
    IN_TCP_CHANNEL_PEER *wrapped = inMapStackPeerTryWrapTcpChannelPeer(mapPeer.get(), ch->peer, anchor.get());
    if (!wrapped) {
        trStreamSetNotable(ch->stream);
        trStreamTextFormatCstr(ch->stream, "[%s()] inMapStackPeerTryWrapTcpChannelPeer(): null", -1,
                               pb::Ref<PB_STRING>(pbStringCreateFromCstr(where, -1)).get());
        return false;
    }
    pbObjRelease(ch->peer);
    ch->peer = wrapped;
    return true;
#else
    // No map stack object exists without the map subsystem in the build.
    (void)where;
    PB_ASSERT(!ch->mapStack);
    return false;
#endif
}

// Step 7.
void takeConfiguration(IN_TCP_CHANNEL *ch)
{
    inTcpChannelPeerConfiguration(ch->peer, nullptr, &ch->localAddress, &ch->remoteAddress, &ch->flags);
    // Over a socket peer the texts are the ones its trace already holds.
    pb::Ref<PB_STRING> local(in___TcpChannelUnixAddressText(ch->peer, ch->localAddress, PB_FALSE));
    pb::Ref<PB_STRING> remote(in___TcpChannelUnixAddressText(ch->peer, ch->remoteAddress, PB_TRUE));
    if (!local && ch->localAddress)
        local.reset(inTcpAddressToString(ch->localAddress));
    if (!remote && ch->remoteAddress)
        remote.reset(inTcpAddressToString(ch->remoteAddress));
    pb::Ref<PB_STRING> flags(inTcpFlagsToString(ch->flags));
    if (local)
        trStreamSetPropertyCstrString(ch->stream, "inLocalTcpAddress", -1, local.get());
    if (remote)
        trStreamSetPropertyCstrString(ch->stream, "inRemoteTcpAddress", -1, remote.get());
    trStreamSetPropertyCstrString(ch->stream, "inTcpFlags", -1, flags.get());
}

IN_TCP_CHANNEL *checked(IN_TCP_CHANNEL *ch)
{
    PB_ASSERT(ch);
    return ch;
}

PB_MONITOR *scratchMonitor(IN_TCP_CHANNEL *ch)
{
    if (PB_MONITOR *m = __atomic_load_n(&ch->monitor, __ATOMIC_ACQUIRE))
        return m;
    PB_MONITOR *made = pbMonitorCreate();
    PB_MONITOR *expected = nullptr;
    if (__atomic_compare_exchange_n(&ch->monitor, &expected, made, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return made;
    pbObjRelease(made); // another receive made it first
    return expected;
}

} // namespace

IN_TCP_CHANNEL *inTcpChannelTryCreate(IN_STACK *stack, IN_QOS_STACK *optionalQosStack, IN_MAP_STACK *optionalMapStack,
                                     IN_FILTER *optionalFilter, PB_INT optionalLocalPort, IN_TCP_ADDRESS *remoteAddress,
                                     PB_INT flags, TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(stack);
    PB_ASSERT(remoteAddress);
    PB_ASSERT(optionalLocalPort == IN_TCP_PORT_INVALID || IN_TCP_PORT_OK(optionalLocalPort));
    pb::Ref<IN_TCP_CHANNEL> ch(channelMake(stack, optionalQosStack, optionalMapStack, optionalFilter, flags, optionalAnchor));
    trStreamTextFormatCstr(ch->stream, "[inTcpChannelTryCreate()] optionalLocalPort: %i", -1, optionalLocalPort);
    if (in___StackTcpIsBlacklisted(stack, remoteAddress)) {
        trStreamSetNotable(ch->stream);
        trStreamTextCstr(ch->stream, "[inTcpChannelTryCreate()] in___StackTcpIsBlacklisted(): true", -1);
        return nullptr;
    }
    if (optionalFilter && !in_tcp::filterAdmits(optionalFilter, remoteAddress)) {
        trStreamSetNotable(ch->stream);
        trStreamTextCstr(ch->stream, "[inTcpChannelTryCreate()] inFilterCheckTcpAddress(): false", -1);
        pb::Ref<PB_STRING> text(inTcpAddressToString(remoteAddress));
        trStreamSetPropertyCstrString(ch->stream, "inFilteredTcpAddress", -1, text.get());
        return nullptr;
    }
    {
        pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(ch->stream, 12));
        ch->peer = in___TcpChannelUnixTryCreate(stack, optionalQosStack, optionalLocalPort, remoteAddress, -1, ch->flags,
                                                anchor.get());
    }
    if (!ch->peer) {
        trStreamSetNotable(ch->stream);
        trStreamTextCstr(ch->stream, "[inTcpChannelTryCreate()] in___TcpChannelUnixTryCreate(): null", -1);
        return nullptr;
    }
    if (!wrapWithMapStack(ch.get(), "inTcpChannelTryCreate"))
        return nullptr;
    takeConfiguration(ch.get());
    return ch.detach();
}

IN_TCP_CHANNEL *in___TcpChannelTryCreateWithPeer(IN_STACK *stack, IN_QOS_STACK *optionalQosStack,
                                                IN_MAP_STACK *optionalMapStack, IN_FILTER *optionalFilter,
                                                IN_TCP_CHANNEL_PEER *peer, TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(peer);
    pb::Ref<IN_TCP_CHANNEL> ch(channelMake(stack, optionalQosStack, optionalMapStack, optionalFilter, 0, optionalAnchor));
    pbObjSet(&ch->peer, peer);
    {
        pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(ch->stream, 12));
        inTcpChannelPeerTraceCompleteAnchor(peer, anchor.get());
    }
    if (!wrapWithMapStack(ch.get(), "in___TcpChannelTryCreateWithPeer"))
        return nullptr;
    takeConfiguration(ch.get());
    return ch.detach();
}

IN_STACK *inTcpChannelStack(IN_TCP_CHANNEL *channel)
{
    pbObjRetain(checked(channel)->stack);
    return channel->stack;
}
IN_QOS_STACK *inTcpChannelQosStack(IN_TCP_CHANNEL *channel)
{
    pbObjRetain(checked(channel)->qosStack);
    return channel->qosStack;
}
PB_BOOL inTcpChannelHasQosStack(IN_TCP_CHANNEL *channel) { return checked(channel)->qosStack != nullptr; }
IN_MAP_STACK *inTcpChannelMapStack(IN_TCP_CHANNEL *channel)
{
    pbObjRetain(checked(channel)->mapStack);
    return channel->mapStack;
}
PB_BOOL inTcpChannelHasMapStack(IN_TCP_CHANNEL *channel) { return checked(channel)->mapStack != nullptr; }
IN_FILTER *inTcpChannelFilter(IN_TCP_CHANNEL *channel)
{
    pbObjRetain(checked(channel)->filter);
    return channel->filter;
}
PB_BOOL inTcpChannelHasFilter(IN_TCP_CHANNEL *channel) { return checked(channel)->filter != nullptr; }
IN_TCP_CHANNEL_PEER *inTcpChannelPeer(IN_TCP_CHANNEL *channel)
{
    pbObjRetain(checked(channel)->peer);
    return channel->peer;
}
IN_TCP_ADDRESS *inTcpChannelLocalAddress(IN_TCP_CHANNEL *channel)
{
    pbObjRetain(checked(channel)->localAddress);
    return channel->localAddress;
}
IN_TCP_ADDRESS *inTcpChannelRemoteAddress(IN_TCP_CHANNEL *channel)
{
    pbObjRetain(checked(channel)->remoteAddress);
    return channel->remoteAddress;
}
PB_INT inTcpChannelFlags(IN_TCP_CHANNEL *channel) { return checked(channel)->flags; }
void inTcpChannelTraceCompleteAnchor(IN_TCP_CHANNEL *channel, TR_ANCHOR *anchor)
{
    PB_ASSERT(anchor);
    trAnchorComplete(anchor, checked(channel)->stream);
}

PB_BOOL inTcpChannelEnd(IN_TCP_CHANNEL *channel) { return inTcpChannelPeerEnd(checked(channel)->peer); }
void inTcpChannelEndAddSignalable(IN_TCP_CHANNEL *channel, PB_SIGNALABLE *s) { inTcpChannelPeerEndAddSignalable(checked(channel)->peer, s); }
void inTcpChannelEndDelSignalable(IN_TCP_CHANNEL *channel, PB_SIGNALABLE *s) { inTcpChannelPeerEndDelSignalable(checked(channel)->peer, s); }
PB_BOOL inTcpChannelError(IN_TCP_CHANNEL *channel) { return inTcpChannelPeerError(checked(channel)->peer); }
void inTcpChannelErrorAddSignalable(IN_TCP_CHANNEL *channel, PB_SIGNALABLE *s) { inTcpChannelPeerErrorAddSignalable(checked(channel)->peer, s); }
void inTcpChannelErrorDelSignalable(IN_TCP_CHANNEL *channel, PB_SIGNALABLE *s) { inTcpChannelPeerErrorDelSignalable(checked(channel)->peer, s); }
PB_BOOL inTcpChannelMapped(IN_TCP_CHANNEL *channel) { return inTcpChannelPeerMapped(checked(channel)->peer); }
void inTcpChannelMappedAddSignalable(IN_TCP_CHANNEL *channel, PB_SIGNALABLE *s) { inTcpChannelPeerMappedAddSignalable(checked(channel)->peer, s); }
void inTcpChannelMappedDelSignalable(IN_TCP_CHANNEL *channel, PB_SIGNALABLE *s) { inTcpChannelPeerMappedDelSignalable(checked(channel)->peer, s); }
IN_TCP_ADDRESS *inTcpChannelMappedLocalAddress(IN_TCP_CHANNEL *channel) { return inTcpChannelPeerMappedLocalAddress(checked(channel)->peer); }
PB_BOOL inTcpChannelActive(IN_TCP_CHANNEL *channel) { return inTcpChannelPeerActive(checked(channel)->peer); }
void inTcpChannelActiveAddSignalable(IN_TCP_CHANNEL *channel, PB_SIGNALABLE *s) { inTcpChannelPeerActiveAddSignalable(checked(channel)->peer, s); }
void inTcpChannelActiveDelSignalable(IN_TCP_CHANNEL *channel, PB_SIGNALABLE *s) { inTcpChannelPeerActiveDelSignalable(checked(channel)->peer, s); }

PB_INT inTcpChannelSendBytes(IN_TCP_CHANNEL *channel, const void *bytes, PB_INT count)
{
    checked(channel);
    PB_ASSERT(count >= 0);
    PB_ASSERT(bytes || count == 0);
    const PB_INT sent = inTcpChannelPeerSendBytes(channel->peer, bytes, count);
    if (trSystemAcceptsHighVolumeMessages()) {
        pb::Ref<PB_BUFFER> payload;
        if (!(channel->flags & IN_TCP_FLAG_SUPPRESS_TRACE))
            payload.reset(pbBufferCreateFromBytesCopy(bytes, count));
        trStreamMessageFormatCstr(channel->stream, 1, reinterpret_cast<PB_OBJ *>(payload.get()),
                                  "[inTcpChannelSendBytes()] bytesSent: %i/%i", -1, sent, count);
    }
    return sent;
}

PB_INT inTcpChannelSend(IN_TCP_CHANNEL *channel, PB_BUFFER *buffer, PB_INT offset, PB_INT count)
{
    checked(channel);
    PB_ASSERT(buffer);
    PB_ASSERT(offset >= 0 && count >= 0);
    PB_ASSERT(offset <= pbBufferLength(buffer) && count <= pbBufferLength(buffer) - offset);
    return inTcpChannelSendBytes(channel, pbBufferBacking(buffer) + offset, count);
}

void inTcpChannelSendAddAlertable(IN_TCP_CHANNEL *channel, PB_ALERTABLE *a) { inTcpChannelPeerSendAddAlertable(checked(channel)->peer, a); }
void inTcpChannelSendDelAlertable(IN_TCP_CHANNEL *channel, PB_ALERTABLE *a) { inTcpChannelPeerSendDelAlertable(checked(channel)->peer, a); }

PB_INT inTcpChannelReceiveBytes(IN_TCP_CHANNEL *channel, void *buffer, PB_INT maxCount)
{
    checked(channel);
    PB_ASSERT(maxCount >= 0);
    PB_ASSERT(buffer || maxCount == 0);
    const PB_INT received = inTcpChannelPeerReceiveBytes(channel->peer, buffer, maxCount);
    if (received > 0 && trSystemAcceptsHighVolumeMessages()) {
        pb::Ref<PB_BUFFER> payload;
        if (!(channel->flags & IN_TCP_FLAG_SUPPRESS_TRACE))
            payload.reset(pbBufferCreateFromBytesCopy(buffer, received));
        trStreamMessageFormatCstr(channel->stream, 1, reinterpret_cast<PB_OBJ *>(payload.get()),
                                  "[inTcpChannelReceiveBytes()] bytesReceived: %i/%i", -1, received, maxCount);
    }
    return received;
}

PB_INT inTcpChannelReceive(IN_TCP_CHANNEL *channel, PB_BUFFER **buffer, PB_INT optionalMaxByteCount)
{
    checked(channel);
    PB_ASSERT(buffer && *buffer);
    PB_ASSERT(optionalMaxByteCount >= -1);
    PB_INT count = optionalMaxByteCount;
    if (count == -1) {
        count = pbBufferFreeSpace(*buffer);
        if (count == 0)
            count = 65536;
    }
    count = pbIntMin(count, 1048576);
    if (count == 0)
        return 0;
    pb::MonitorGuard lock(scratchMonitor(channel));
    if (channel->scratchSize < count) {
        pbMemFree(channel->scratch);
        channel->scratch = static_cast<uint8_t *>(pbMemAlloc(count));
        channel->scratchSize = count;
    }
    const PB_INT received = inTcpChannelReceiveBytes(channel, channel->scratch, count);
    if (received > 0)
        pbBufferAppendBytes(buffer, channel->scratch, received);
    return received;
}

void inTcpChannelReceiveAddAlertable(IN_TCP_CHANNEL *channel, PB_ALERTABLE *a) { inTcpChannelPeerReceiveAddAlertable(checked(channel)->peer, a); }
void inTcpChannelReceiveDelAlertable(IN_TCP_CHANNEL *channel, PB_ALERTABLE *a) { inTcpChannelPeerReceiveDelAlertable(checked(channel)->peer, a); }

void inTcpChannelTerminate(IN_TCP_CHANNEL *channel)
{
    trStreamTextCstr(checked(channel)->stream, "[inTcpChannelTerminate()]", -1);
    inTcpChannelPeerTerminate(channel->peer);
}
