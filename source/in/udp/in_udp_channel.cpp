#include "in/udp/in_udp_channel.h"

#include "in/in_module.h"
#include "in/udp/in_udp_channel_support.hpp"
#include "in/udp/in_udp_channel_unix.h"
#include "in/udp/in_udp_flags.h"
#include "in/udp/in_udp_unix_support.hpp"
#include "pb/pb_mem.h"
#include "pb/pb_monitor.h"
#include "tr/tr_system.h"

struct IN_UDP_CHANNEL {
    PB___OBJ_HEADER header;
    TR_STREAM *stream;
    IN_STACK *stack;
    IN_QOS_STACK *qosStack;
    IN_MAP_STACK *mapStack;
    IN_FILTER *filter;
    IN_UDP_CHANNEL_PEER *peer;
    IN_UDP_ADDRESS *localAddress;
    PB_INT flags;
    PB_MONITOR *monitor;
    uint8_t *receiveBuffer; // of inUdpChannelReceive, guarded by monitor; never shrinks
    PB_INT receiveBufferCapacity;
};

namespace {

void channelFree(PB_OBJ *obj)
{
    auto *ch = reinterpret_cast<IN_UDP_CHANNEL *>(obj);
    if (ch->peer) {
        const PB_BOOL error = inUdpChannelPeerError(ch->peer);
        const PB_BOOL mapped = inUdpChannelPeerMapped(ch->peer);
        if (error)
            trStreamSetNotable(ch->stream);
        trStreamTextFormatCstr(ch->stream, "[in___UdpChannelFreeFunc()] error: %b, mapped: %b", -1, error, mapped);
    }
    pbMemFree(ch->receiveBuffer);
    ch->receiveBuffer = nullptr;
    pbObjClear(&ch->monitor);
    pbObjClear(&ch->localAddress);
    pbObjClear(&ch->peer);
    pbObjClear(&ch->filter);
    pbObjClear(&ch->mapStack);
    pbObjClear(&ch->qosStack);
    pbObjClear(&ch->stack);
    pbObjClear(&ch->stream);
}

IN_UDP_CHANNEL *checked(IN_UDP_CHANNEL *ch)
{
    PB_ASSERT(ch);
    return ch;
}

// Step 4 of creation: the map stack's wrapper replaces the peer. False (texts written) on failure.
bool wrapWithMapStack(IN_UDP_CHANNEL *ch)
{
    if (!ch->mapStack)
        return true;
#ifdef IN___UDP_HAVE_MAP_STACK
    pb::Ref<IN_MAP_STACK_PEER> mapPeer(inMapStackPeer(ch->mapStack));
    if (!mapPeer) {
        trStreamSetNotable(ch->stream);
        trStreamTextCstr(ch->stream, "[in___UdpChannelTryCreate()] inMapStackPeer(): null", -1);
        return false;
    }
    pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(ch->stream, 12));
    IN_UDP_CHANNEL_PEER *wrapped = inMapStackPeerTryWrapUdpChannelPeer(mapPeer.get(), ch->peer, anchor.get());
    if (!wrapped) {
        trStreamSetNotable(ch->stream);
        trStreamTextCstr(ch->stream, "[in___UdpChannelTryCreate()] inMapStackPeerTryWrapUdpChannelPeer(): null", -1);
        return false;
    }
    pbObjRelease(ch->peer);
    ch->peer = wrapped;
    return true;
#else
    // No map stack object exists without the map subsystem in the build.
    PB_ASSERT(!ch->mapStack);
    return false;
#endif
}

void setFilteredProperty(IN_UDP_CHANNEL *ch, IN_UDP_ADDRESS *address)
{
    pb::Ref<PB_STRING> text(inUdpAddressToString(address));
    trStreamSetPropertyCstrString(ch->stream, "inFilteredUdpAddress", -1, text.get());
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_UDP_CHANNEL, &in___module, "IN_UDP_CHANNEL", channelFree, nullptr, nullptr);
PB_TYPE_DEFINE(inUdpChannel, IN_UDP_CHANNEL, in___sort_IN_UDP_CHANNEL)

IN_UDP_CHANNEL *in___UdpChannelTryCreate(IN_STACK *stack, IN_QOS_STACK *optionalQosStack,
                                        IN_MAP_STACK *optionalMapStack, IN_FILTER *optionalFilter,
                                        PB_INT optionalLocalPort, PB_INT flags, IN_UDP_CHANNEL_PEER *optionalPeer,
                                        TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(stack);
    PB_ASSERT(optionalLocalPort == IN_UDP_PORT_INVALID || IN_UDP_PORT_OK(optionalLocalPort));
    flags = inUdpFlagsNormalize(flags);
    PB_ASSERT(!optionalPeer || (optionalLocalPort == IN_UDP_PORT_INVALID && flags == IN_UDP_FLAGS_NONE));

    auto *raw = static_cast<IN_UDP_CHANNEL *>(pb___ObjCreate(sizeof(IN_UDP_CHANNEL), &in___sort_IN_UDP_CHANNEL));
    pb::Ref<IN_UDP_CHANNEL> ch(raw);
    pbObjSet(&ch->stack, stack);
    pbObjSet(&ch->qosStack, optionalQosStack);
    pbObjSet(&ch->mapStack, optionalMapStack);
    pbObjSet(&ch->filter, optionalFilter);
    ch->flags = flags;
    ch->monitor = pbMonitorCreate();
    ch->stream = trStreamCreateCstr("IN_UDP_CHANNEL", -1);
    if (optionalAnchor)
        trAnchorComplete(optionalAnchor, ch->stream);
    trStreamSetPayloadTypeCstr(ch->stream, "PB_BUFFER", -1);
    {
        pb::Ref<TR_ANCHOR> a(trAnchorCreate(ch->stream, 18));
        inStackTraceCompleteAnchor(stack, a.get());
    }
    in_udp::anchorOptional(ch->stream, optionalQosStack, optionalMapStack, optionalFilter);

    if (optionalPeer) {
        pbObjSet(&ch->peer, optionalPeer);
        pb::Ref<TR_ANCHOR> a(trAnchorCreate(ch->stream, 12));
        inUdpChannelPeerTraceCompleteAnchor(optionalPeer, a.get());
    } else {
        trStreamTextFormatCstr(ch->stream, "[in___UdpChannelTryCreate()] optionalLocalPort: %i", -1, optionalLocalPort);
        pb::Ref<TR_ANCHOR> a(trAnchorCreate(ch->stream, 12));
        ch->peer = in___UdpChannelUnixTryCreate(stack, optionalQosStack, optionalLocalPort, flags, a.get());
        if (!ch->peer) {
            trStreamSetNotable(ch->stream);
            trStreamTextCstr(ch->stream, "[in___UdpChannelTryCreate()] in___UdpChannelUnixTryCreate(): null", -1);
            return nullptr;
        }
    }
    if (!wrapWithMapStack(ch.get()))
        return nullptr;
    inUdpChannelPeerConfiguration(ch->peer, nullptr, &ch->localAddress, &ch->flags);
    {
        pb::Ref<PB_STRING> local(ch->localAddress ? inUdpAddressToString(ch->localAddress) : nullptr);
        pb::Ref<PB_STRING> flagsText(inUdpFlagsToString(ch->flags));
        if (local)
            trStreamSetPropertyCstrString(ch->stream, "inLocalUdpAddress", -1, local.get());
        trStreamSetPropertyCstrString(ch->stream, "inUdpFlags", -1, flagsText.get());
    }
    return ch.detach();
}

IN_UDP_CHANNEL *inUdpChannelTryCreate(IN_STACK *stack, IN_QOS_STACK *optionalQosStack, IN_MAP_STACK *optionalMapStack,
                                     IN_FILTER *optionalFilter, PB_INT optionalLocalPort, PB_INT flags,
                                     TR_ANCHOR *optionalAnchor)
{
    return in___UdpChannelTryCreate(stack, optionalQosStack, optionalMapStack, optionalFilter, optionalLocalPort, flags,
                                    nullptr, optionalAnchor);
}

PB_BOOL inUdpChannelTryCreateRtpRtcp(IN_UDP_CHANNEL **rtp, IN_UDP_CHANNEL **rtcp, IN_STACK *stack,
                                     IN_QOS_STACK *optionalQosStack, IN_MAP_STACK *optionalMapStack,
                                     IN_FILTER *optionalFilter, PB_INT flags, TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(rtp);
    PB_ASSERT(rtcp);
    PB_ASSERT(stack);
    pbObjClear(rtp);
    pbObjClear(rtcp);
    flags = inUdpFlagsNormalize(flags);
    pb::Ref<TR_STREAM> stream(trStreamCreateCstr("inUdpChannelTryCreateRtpRtcp()", -1));
    if (optionalAnchor)
        trAnchorComplete(optionalAnchor, stream.get());

    pb::Ref<IN_UDP_CHANNEL_PEER> rtpPeer, rtcpPeer;
    {
        pb::Ref<TR_ANCHOR> a(trAnchorCreate(stream.get(), 12));
        if (!in___UdpChannelUnixTryCreateRtpRtcp(&rtpPeer, &rtcpPeer, stack, optionalQosStack, flags, a.get())) {
            trStreamSetNotable(stream.get());
            trStreamTextCstr(stream.get(), "[inUdpChannelTryCreateRtpRtcp()] in___UdpChannelUnixTryCreateRtpRtcp(): false", -1);
            return PB_FALSE;
        }
    }
    pb::Ref<IN_UDP_CHANNEL> rtpChannel, rtcpChannel;
    {
        pb::Ref<TR_ANCHOR> a(trAnchorCreateWithAnnotationCstr(stream.get(), 10, "inUdpChannelRtp", -1));
        rtpChannel.reset(in___UdpChannelTryCreate(stack, optionalQosStack, optionalMapStack, optionalFilter,
                                                  IN_UDP_PORT_INVALID, IN_UDP_FLAGS_NONE, rtpPeer.get(), a.get()));
    }
    if (rtpChannel) {
        pb::Ref<TR_ANCHOR> a(trAnchorCreateWithAnnotationCstr(stream.get(), 10, "inUdpChannelRtcp", -1));
        rtcpChannel.reset(in___UdpChannelTryCreate(stack, optionalQosStack, optionalMapStack, optionalFilter,
                                                   IN_UDP_PORT_INVALID, IN_UDP_FLAGS_NONE, rtcpPeer.get(), a.get()));
    }
    if (!rtpChannel || !rtcpChannel) {
        trStreamSetNotable(stream.get());
        trStreamTextCstr(stream.get(), "[inUdpChannelTryCreateRtpRtcp()] in___UdpChannelTryCreate(): false", -1);
        return PB_FALSE;
    }
    *rtp = rtpChannel.detach();
    *rtcp = rtcpChannel.detach();
    return PB_TRUE;
}

IN_STACK *inUdpChannelStack(IN_UDP_CHANNEL *chan) { return pb::retain(checked(chan)->stack).detach(); }
IN_QOS_STACK *inUdpChannelQosStack(IN_UDP_CHANNEL *chan) { return pb::retain(checked(chan)->qosStack).detach(); }
PB_BOOL inUdpChannelHasQosStack(IN_UDP_CHANNEL *chan) { return checked(chan)->qosStack != nullptr; }
IN_MAP_STACK *inUdpChannelMapStack(IN_UDP_CHANNEL *chan) { return pb::retain(checked(chan)->mapStack).detach(); }
PB_BOOL inUdpChannelHasMapStack(IN_UDP_CHANNEL *chan) { return checked(chan)->mapStack != nullptr; }
IN_FILTER *inUdpChannelFilter(IN_UDP_CHANNEL *chan) { return pb::retain(checked(chan)->filter).detach(); }
PB_BOOL inUdpChannelHasFilter(IN_UDP_CHANNEL *chan) { return checked(chan)->filter != nullptr; }
IN_UDP_CHANNEL_PEER *inUdpChannelPeer(IN_UDP_CHANNEL *chan) { return pb::retain(checked(chan)->peer).detach(); }
IN_UDP_ADDRESS *inUdpChannelLocalAddress(IN_UDP_CHANNEL *chan) { return pb::retain(checked(chan)->localAddress).detach(); }
PB_INT inUdpChannelFlags(IN_UDP_CHANNEL *chan) { return checked(chan)->flags; }
void inUdpChannelTraceCompleteAnchor(IN_UDP_CHANNEL *chan, TR_ANCHOR *anchor)
{
    PB_ASSERT(anchor);
    trAnchorComplete(anchor, checked(chan)->stream);
}

PB_BOOL inUdpChannelError(IN_UDP_CHANNEL *chan) { return inUdpChannelPeerError(checked(chan)->peer); }
void inUdpChannelErrorAddSignalable(IN_UDP_CHANNEL *chan, PB_SIGNALABLE *s) { inUdpChannelPeerErrorAddSignalable(checked(chan)->peer, s); }
void inUdpChannelErrorDelSignalable(IN_UDP_CHANNEL *chan, PB_SIGNALABLE *s) { inUdpChannelPeerErrorDelSignalable(checked(chan)->peer, s); }
PB_BOOL inUdpChannelMapped(IN_UDP_CHANNEL *chan) { return inUdpChannelPeerMapped(checked(chan)->peer); }
void inUdpChannelMappedAddSignalable(IN_UDP_CHANNEL *chan, PB_SIGNALABLE *s) { inUdpChannelPeerMappedAddSignalable(checked(chan)->peer, s); }
void inUdpChannelMappedDelSignalable(IN_UDP_CHANNEL *chan, PB_SIGNALABLE *s) { inUdpChannelPeerMappedDelSignalable(checked(chan)->peer, s); }
IN_UDP_ADDRESS *inUdpChannelMappedLocalAddress(IN_UDP_CHANNEL *chan) { return inUdpChannelPeerMappedLocalAddress(checked(chan)->peer); }
void inUdpChannelReceiveAddAlertable(IN_UDP_CHANNEL *chan, PB_ALERTABLE *a) { inUdpChannelPeerReceiveAddAlertable(checked(chan)->peer, a); }
void inUdpChannelReceiveDelAlertable(IN_UDP_CHANNEL *chan, PB_ALERTABLE *a) { inUdpChannelPeerReceiveDelAlertable(checked(chan)->peer, a); }

void inUdpChannelSendBytes(IN_UDP_CHANNEL *chan, IN_UDP_ADDRESS *remoteAddress, const void *bytes, PB_INT byteCount)
{
    checked(chan);
    PB_ASSERT(remoteAddress);
    PB_ASSERT(byteCount >= 0);
    PB_ASSERT(bytes || byteCount == 0);
    if (chan->filter && !in_udp::filterAdmits(chan->filter, remoteAddress)) {
        trStreamTextCstr(chan->stream, "[inUdpChannelSendBytes()] inFilterCheckUdpAddress(): false", -1);
        setFilteredProperty(chan, remoteAddress);
        return;
    }
    if (trSystemAcceptsHighVolumeMessages()) {
        pb::Ref<PB_BUFFER> payload(pbBufferCreateFromBytesCopy(bytes, byteCount));
        trStreamMessageFormatCstr(chan->stream, 1, reinterpret_cast<PB_OBJ *>(payload.get()),
                                  "[inUdpChannelSendBytes()] bytesSent: %i, remoteAddress: %o", -1, byteCount,
                                  remoteAddress);
    }
    inUdpChannelPeerSendBytes(chan->peer, remoteAddress, bytes, byteCount);
}

void inUdpChannelSend(IN_UDP_CHANNEL *chan, IN_UDP_PACKET *packet)
{
    PB_ASSERT(packet);
    pb::Ref<IN_UDP_ADDRESS> remote(inUdpPacketRemoteAddress(packet));
    pb::Ref<PB_BUFFER> payload(inUdpPacketPayload(packet));
    inUdpChannelSendBytes(chan, remote.get(), pbBufferBacking(payload.get()), pbBufferLength(payload.get()));
}

void inUdpChannelSendBufferInner(IN_UDP_CHANNEL *chan, IN_UDP_ADDRESS *remoteAddress, PB_BUFFER *buffer,
                                 PB_INT byteOffset, PB_INT byteCount)
{
    PB_ASSERT(buffer);
    PB_ASSERT(byteOffset >= 0);
    PB_ASSERT(byteCount > 0);
    PB_ASSERT(byteOffset <= pbBufferLength(buffer) && byteCount <= pbBufferLength(buffer) - byteOffset);
    inUdpChannelSendBytes(chan, remoteAddress, pbBufferBacking(buffer) + byteOffset, byteCount);
}

void inUdpChannelSendBuffer(IN_UDP_CHANNEL *chan, IN_UDP_ADDRESS *remoteAddress, PB_BUFFER *buffer)
{
    PB_ASSERT(buffer);
    inUdpChannelSendBufferInner(chan, remoteAddress, buffer, 0, pbBufferLength(buffer));
}

void inUdpChannelSendBufferLeading(IN_UDP_CHANNEL *chan, IN_UDP_ADDRESS *remoteAddress, PB_BUFFER *buffer,
                                   PB_INT byteCount)
{
    inUdpChannelSendBufferInner(chan, remoteAddress, buffer, 0, byteCount);
}

void inUdpChannelSendBufferTrailing(IN_UDP_CHANNEL *chan, IN_UDP_ADDRESS *remoteAddress, PB_BUFFER *buffer,
                                    PB_INT byteCount)
{
    PB_ASSERT(buffer);
    PB_ASSERT(byteCount >= 0 && byteCount <= pbBufferLength(buffer));
    inUdpChannelSendBufferInner(chan, remoteAddress, buffer, pbBufferLength(buffer) - byteCount, byteCount);
}

void inUdpChannelSendBufferOuter(IN_UDP_CHANNEL *chan, IN_UDP_ADDRESS *remoteAddress, PB_BUFFER *buffer,
                                 PB_INT byteOffset, PB_INT byteCount)
{
    PB_ASSERT(buffer);
    PB_ASSERT(byteOffset >= 0 && byteCount >= 0);
    PB_ASSERT(byteOffset <= pbBufferLength(buffer) && byteCount <= pbBufferLength(buffer) - byteOffset);
    pb::Ref<PB_BUFFER> outer(pbBufferCreateFromOuter(buffer, byteOffset, byteCount));
    PB_ASSERT(pbBufferLength(outer.get()) > 0);
    inUdpChannelSendBytes(chan, remoteAddress, pbBufferBacking(outer.get()), pbBufferLength(outer.get()));
}

PB_BOOL inUdpChannelReceiveBytes(IN_UDP_CHANNEL *chan, IN_UDP_ADDRESS **remoteAddress, void *bytes,
                                 PB_INT maxByteCount, PB_INT *bytesReceived)
{
    checked(chan);
    PB_ASSERT(remoteAddress);
    PB_ASSERT(bytesReceived);
    PB_ASSERT(maxByteCount >= 0);
    PB_ASSERT(bytes || maxByteCount == 0);
    for (int drops = 0; drops < in_udp::kMaxDropsPerCall; ++drops) {
        if (inUdpChannelPeerError(chan->peer)) {
            pbObjClear(remoteAddress);
            *bytesReceived = 0;
            return PB_FALSE;
        }
        if (!inUdpChannelPeerReceiveBytes(chan->peer, remoteAddress, bytes, maxByteCount, bytesReceived))
            return PB_FALSE;
        const PB_BOOL highVolume = trSystemAcceptsHighVolumeMessages();
        if (highVolume) {
            pb::Ref<PB_BUFFER> payload(pbBufferCreateFromBytesCopy(bytes, *bytesReceived));
            trStreamMessageFormatCstr(chan->stream, 1, reinterpret_cast<PB_OBJ *>(payload.get()),
                                      "[inUdpChannelReceiveBytes()] bytesReceived: %i, remoteAddress: %o", -1,
                                      *bytesReceived, *remoteAddress);
        }
        if (!chan->filter || in_udp::filterAdmits(chan->filter, *remoteAddress))
            return PB_TRUE;
        if (highVolume)
            trStreamMessageCstr(chan->stream, 1, nullptr, "[inUdpChannelReceiveBytes()] inFilterCheckUdpAddress(): false", -1);
        setFilteredProperty(chan, *remoteAddress);
    }
    // A flood of rejected senders: give up for now; the socket stays ready for the next call.
    pbObjClear(remoteAddress);
    *bytesReceived = 0;
    return PB_FALSE;
}

IN_UDP_PACKET *inUdpChannelReceive(IN_UDP_CHANNEL *chan, PB_INT optionalMaxByteCount)
{
    checked(chan);
    PB_ASSERT(optionalMaxByteCount >= -1);
    const PB_INT maximum = (optionalMaxByteCount == -1 || optionalMaxByteCount > 65535) ? 65535 : optionalMaxByteCount;
    pb::MonitorGuard lock(chan->monitor);
    if (chan->receiveBufferCapacity < maximum) {
        chan->receiveBuffer = static_cast<uint8_t *>(pbMemRealloc(chan->receiveBuffer, maximum));
        chan->receiveBufferCapacity = maximum;
    }
    pb::Ref<IN_UDP_ADDRESS> sender;
    PB_INT received = 0;
    if (!inUdpChannelReceiveBytes(chan, &sender, chan->receiveBuffer, chan->receiveBufferCapacity, &received))
        return nullptr;
    return inUdpPacketCreateWithPayloadBytes(sender.get(), chan->receiveBuffer, received);
}
