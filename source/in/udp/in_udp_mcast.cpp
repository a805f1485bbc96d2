#include "in/udp/in_udp_mcast.h"

#include "in/in_module.h"
#include "in/udp/in_udp_channel_support.hpp"
#include "in/udp/in_udp_flags.h"
#include "in/udp/in_udp_mcast_unix.h"
#include "in/udp/in_udp_unix_support.hpp"
#include "pb/pb_mem.h"
#include "pb/pb_monitor.h"
#include "tr/tr_system.h"

struct IN_UDP_MCAST {
    PB___OBJ_HEADER header;
    TR_STREAM *stream;
    IN_STACK *stack;
    IN_FILTER *filter;
    IN_UDP_MCAST_PEER *peer;
    IN_NW_INTERFACE *interface;
    IN_UDP_ADDRESS *address;
    PB_INT flags;
    PB_MONITOR *monitor;
    uint8_t *receiveBuffer; // of inUdpMcastReceive, guarded by monitor; never shrinks
    PB_INT receiveBufferCapacity;
};

namespace {

void mcastFree(PB_OBJ *obj)
{
    auto *m = reinterpret_cast<IN_UDP_MCAST *>(obj);
    if (m->peer) {
        const PB_BOOL error = inUdpMcastPeerError(m->peer);
        if (error)
            trStreamSetNotable(m->stream);
        trStreamTextFormatCstr(m->stream, "[in___UdpMcastFreeFunc()] error: %b", -1, error);
    }
    pbMemFree(m->receiveBuffer);
    m->receiveBuffer = nullptr;
    pbObjClear(&m->monitor);
    pbObjClear(&m->address);
    pbObjClear(&m->interface);
    pbObjClear(&m->peer);
    pbObjClear(&m->filter);
    pbObjClear(&m->stack);
    pbObjClear(&m->stream);
}

IN_UDP_MCAST *checked(IN_UDP_MCAST *m)
{
    PB_ASSERT(m);
    return m;
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_UDP_MCAST, &in___module, "IN_UDP_MCAST", mcastFree, nullptr, nullptr);
PB_TYPE_DEFINE(inUdpMcast, IN_UDP_MCAST, in___sort_IN_UDP_MCAST)

IN_UDP_MCAST *inUdpMcastTryCreate(IN_STACK *stack, IN_FILTER *optionalFilter, IN_UDP_ADDRESS *address, PB_INT flags,
                                 TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(stack);
    PB_ASSERT(address);
    {
        pb::Ref<IN_ADDRESS> group(inUdpAddressAddress(address));
        PB_ASSERT(inAddressIsMulticast(group.get()));
    }
    flags = inUdpFlagsNormalize(flags);
    PB_ASSERT(!(flags & IN_UDP_FLAG_NO_RECEIVE));

    pb::Ref<IN_UDP_MCAST> m(static_cast<IN_UDP_MCAST *>(pb___ObjCreate(sizeof(IN_UDP_MCAST), &in___sort_IN_UDP_MCAST)));
    pbObjSet(&m->stack, stack);
    pbObjSet(&m->filter, optionalFilter);
    m->monitor = pbMonitorCreate();
    m->stream = trStreamCreateCstr("IN_UDP_MCAST", -1);
    if (optionalAnchor)
        trAnchorComplete(optionalAnchor, m->stream);
    trStreamSetPayloadTypeCstr(m->stream, "PB_BUFFER", -1);
    {
        pb::Ref<TR_ANCHOR> a(trAnchorCreate(m->stream, 18));
        inStackTraceCompleteAnchor(stack, a.get());
    }
    in_udp::anchorOptional(m->stream, nullptr, nullptr, optionalFilter);
    {
        pb::Ref<TR_ANCHOR> a(trAnchorCreate(m->stream, 12));
        m->peer = in___UdpMcastUnixTryCreate(stack, address, flags, a.get());
    }
    if (!m->peer) {
        trStreamSetNotable(m->stream);
        trStreamTextCstr(m->stream, "[inUdpMcastTryCreate()] in___UdpMcastUnixTryCreate(): null", -1);
        return nullptr;
    }
    inUdpMcastPeerConfiguration(m->peer, nullptr, &m->interface, &m->address, &m->flags);
    {
        pb::Ref<PB_STRING> text(inUdpAddressToString(m->address));
        pb::Ref<PB_STRING> flagsText(inUdpFlagsToString(m->flags));
        trStreamSetPropertyCstrString(m->stream, "inMcastUdpAddress", -1, text.get());
        trStreamSetPropertyCstrString(m->stream, "inUdpFlags", -1, flagsText.get());
    }
    return m.detach();
}

IN_STACK *inUdpMcastStack(IN_UDP_MCAST *m) { return pb::retain(checked(m)->stack).detach(); }
IN_FILTER *inUdpMcastFilter(IN_UDP_MCAST *m) { return pb::retain(checked(m)->filter).detach(); }
PB_BOOL inUdpMcastHasFilter(IN_UDP_MCAST *m) { return checked(m)->filter != nullptr; }
IN_UDP_MCAST_PEER *inUdpMcastPeer(IN_UDP_MCAST *m) { return pb::retain(checked(m)->peer).detach(); }
IN_NW_INTERFACE *inUdpMcastInterface(IN_UDP_MCAST *m) { return pb::retain(checked(m)->interface).detach(); }
IN_UDP_ADDRESS *inUdpMcastAddress(IN_UDP_MCAST *m) { return pb::retain(checked(m)->address).detach(); }
PB_INT inUdpMcastFlags(IN_UDP_MCAST *m) { return checked(m)->flags; }
void inUdpMcastTraceCompleteAnchor(IN_UDP_MCAST *m, TR_ANCHOR *anchor)
{
    PB_ASSERT(anchor);
    trAnchorComplete(anchor, checked(m)->stream);
}

PB_BOOL inUdpMcastError(IN_UDP_MCAST *m) { return inUdpMcastPeerError(checked(m)->peer); }
void inUdpMcastErrorAddSignalable(IN_UDP_MCAST *m, PB_SIGNALABLE *s) { inUdpMcastPeerErrorAddSignalable(checked(m)->peer, s); }
void inUdpMcastErrorDelSignalable(IN_UDP_MCAST *m, PB_SIGNALABLE *s) { inUdpMcastPeerErrorDelSignalable(checked(m)->peer, s); }
void inUdpMcastReceiveAddAlertable(IN_UDP_MCAST *m, PB_ALERTABLE *a) { inUdpMcastPeerReceiveAddAlertable(checked(m)->peer, a); }
void inUdpMcastReceiveDelAlertable(IN_UDP_MCAST *m, PB_ALERTABLE *a) { inUdpMcastPeerReceiveDelAlertable(checked(m)->peer, a); }

PB_BOOL inUdpMcastReceiveBytes(IN_UDP_MCAST *m, IN_UDP_ADDRESS **sender, void *bytes, PB_INT maxByteCount,
                               PB_INT *bytesReceived)
{
    checked(m);
    PB_ASSERT(sender);
    PB_ASSERT(bytesReceived);
    PB_ASSERT(maxByteCount >= 0);
    PB_ASSERT(bytes || maxByteCount == 0);
    for (int drops = 0; drops < in_udp::kMaxDropsPerCall; ++drops) {
        if (inUdpMcastPeerError(m->peer)) {
            pbObjClear(sender);
            *bytesReceived = 0;
            return PB_FALSE;
        }
        if (!inUdpMcastPeerReceiveBytes(m->peer, sender, bytes, maxByteCount, bytesReceived))
            return PB_FALSE;
        const PB_BOOL highVolume = trSystemAcceptsHighVolumeMessages();
        if (highVolume) {
            pb::Ref<PB_BUFFER> payload(pbBufferCreateFromBytesCopy(bytes, *bytesReceived));
            trStreamMessageFormatCstr(m->stream, 1, reinterpret_cast<PB_OBJ *>(payload.get()),
                                      "[inUdpMcastReceiveBytes()] bytesReceived: %i, remoteAddress: %o", -1,
                                      *bytesReceived, *sender);
        }
        if (!m->filter || in_udp::filterAdmits(m->filter, *sender))
            return PB_TRUE;
        if (highVolume)
            trStreamMessageCstr(m->stream, 1, nullptr, "[inUdpMcastReceiveBytes()] inFilterCheckUdpAddress(): false", -1);
        pb::Ref<PB_STRING> text(inUdpAddressToString(*sender));
        trStreamSetPropertyCstrString(m->stream, "inFilteredUdpAddress", -1, text.get());
    }
    // A flood of rejected senders: give up for now; the socket stays ready for the next call.
    pbObjClear(sender);
    *bytesReceived = 0;
    return PB_FALSE;
}

IN_UDP_PACKET *inUdpMcastReceive(IN_UDP_MCAST *m, PB_INT optionalMaxByteCount)
{
    checked(m);
    PB_ASSERT(optionalMaxByteCount >= -1);
    const PB_INT maximum = (optionalMaxByteCount == -1 || optionalMaxByteCount > 65535) ? 65535 : optionalMaxByteCount;
    pb::MonitorGuard lock(m->monitor);
    if (m->receiveBufferCapacity < maximum) {
        m->receiveBuffer = static_cast<uint8_t *>(pbMemRealloc(m->receiveBuffer, maximum));
        m->receiveBufferCapacity = maximum;
    }
    pb::Ref<IN_UDP_ADDRESS> sender;
    PB_INT received = 0;
    if (!inUdpMcastReceiveBytes(m, &sender, m->receiveBuffer, m->receiveBufferCapacity, &received))
        return nullptr;
    return inUdpPacketCreateWithPayloadBytes(sender.get(), m->receiveBuffer, received);
}
