#include "in/tcp/in_tcp_channel_listener.h"

#include "in/in_module.h"
#include "in/tcp/in_tcp_channel_listener_unix.h"
#include "in/tcp/in_tcp_channel_support.hpp"
#include "in/tcp/in_tcp_flags.h"
#include "pb/pb_ref.hpp"

struct IN_TCP_CHANNEL_LISTENER {
    PB___OBJ_HEADER header;
    TR_STREAM *stream;
    IN_STACK *stack;
    IN_QOS_STACK *qosStack;
    IN_MAP_STACK *mapStack;
    IN_FILTER *filter;
    IN_OPTIONS *options;
    IN_TCP_OPTIONS *tcpOptions;
    IN_TCP_CHANNEL_LISTENER_PEER *peer;
    IN_TCP_ADDRESS *localAddress;
    PB_INT flags;
};

namespace {

void listenerFree(PB_OBJ *obj)
{
    auto *l = reinterpret_cast<IN_TCP_CHANNEL_LISTENER *>(obj);
    if (l->peer) {
        const PB_BOOL error = inTcpChannelListenerPeerError(l->peer);
        if (error)
            trStreamSetNotable(l->stream);
        trStreamTextFormatCstr(l->stream, "[in___TcpChannelListenerFreeFunc()] error: %b, mapped: %b", -1, error,
                               inTcpChannelListenerPeerMapped(l->peer));
    }
    pbObjClear(&l->localAddress);
    pbObjClear(&l->peer);
    pbObjClear(&l->tcpOptions);
    pbObjClear(&l->options);
    pbObjClear(&l->filter);
    pbObjClear(&l->mapStack);
    pbObjClear(&l->qosStack);
    pbObjClear(&l->stack);
    pbObjClear(&l->stream);
}

IN_TCP_CHANNEL_LISTENER *checked(IN_TCP_CHANNEL_LISTENER *l)
{
    PB_ASSERT(l);
    return l;
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_TCP_CHANNEL_LISTENER, &in___module, "IN_TCP_CHANNEL_LISTENER", listenerFree, nullptr, nullptr);
PB_TYPE_DEFINE(inTcpChannelListener, IN_TCP_CHANNEL_LISTENER, in___sort_IN_TCP_CHANNEL_LISTENER)

IN_TCP_CHANNEL_LISTENER *in___TcpChannelListenerTryCreate(IN_STACK *stack, IN_QOS_STACK *optionalQosStack,
                                                         IN_MAP_STACK *optionalMapStack, IN_FILTER *optionalFilter,
                                                         PB_INT optionalLocalPort, PB_INT flags,
                                                         IN_TCP_CHANNEL_LISTENER_PEER *optionalPeer, TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(stack);
    PB_ASSERT(optionalLocalPort == IN_TCP_PORT_INVALID || IN_TCP_PORT_OK(optionalLocalPort));
    PB_ASSERT(!optionalPeer || (optionalLocalPort == IN_TCP_PORT_INVALID && flags == 0));
    auto *raw = static_cast<IN_TCP_CHANNEL_LISTENER *>(
        pb___ObjCreate(sizeof(IN_TCP_CHANNEL_LISTENER), &in___sort_IN_TCP_CHANNEL_LISTENER));
    pb::Ref<IN_TCP_CHANNEL_LISTENER> l(raw);
    l->stream = trStreamCreateCstr("IN_TCP_CHANNEL_LISTENER", -1);
    if (optionalAnchor)
        trAnchorComplete(optionalAnchor, l->stream);
    {
        pb::Ref<TR_ANCHOR> a(trAnchorCreate(l->stream, 18));
        inStackTraceCompleteAnchor(stack, a.get());
    }
    in_tcp::anchorOptional(l->stream, optionalQosStack, optionalMapStack, optionalFilter);
    pbObjSet(&l->stack, stack);
    pbObjSet(&l->qosStack, optionalQosStack);
    pbObjSet(&l->mapStack, optionalMapStack);
    pbObjSet(&l->filter, optionalFilter);
    l->options = inStackOptions(stack);
    l->tcpOptions = inOptionsTcpOptions(l->options);
    l->flags = inTcpFlagsNormalize(flags);
    if (optionalPeer) {
        pbObjSet(&l->peer, optionalPeer);
        pb::Ref<TR_ANCHOR> a(trAnchorCreate(l->stream, 12));
        inTcpChannelListenerPeerTraceCompleteAnchor(optionalPeer, a.get());
    } else {
        trStreamTextFormatCstr(l->stream, "[in___TcpChannelListenerTryCreate()] optionalLocalPort: %i", -1, optionalLocalPort);
        pb::Ref<TR_ANCHOR> a(trAnchorCreate(l->stream, 12));
        l->peer = in___TcpChannelListenerUnixTryCreate(stack, optionalQosStack, optionalLocalPort, l->flags, a.get());
        if (!l->peer) {
            trStreamSetNotable(l->stream);
            trStreamTextCstr(l->stream, "[in___TcpChannelListenerTryCreate()] in___TcpChannelListenerUnixTryCreate(): null", -1);
            return nullptr;
        }
    }
    if (optionalMapStack) {
#ifdef IN___TCP_HAVE_MAP_STACK
        pb::Ref<IN_MAP_STACK_PEER> mapPeer(inMapStackPeer(optionalMapStack));
        if (!mapPeer) {
            trStreamSetNotable(l->stream);
            trStreamTextCstr(l->stream, "[in___TcpChannelListenerTryCreate()] inMapStackPeer(): null", -1);
            return nullptr;
        }
        pb::Ref<TR_ANCHOR> a(trAnchorCreate(l->stream, 12));
        IN_TCP_CHANNEL_LISTENER_PEER *wrapped = inMapStackPeerTryWrapTcpChannelListenerPeer(mapPeer.get(), l->peer, a.get());
        if (!wrapped) {
            trStreamSetNotable(l->stream);
            trStreamTextCstr(l->stream, "[in___TcpChannelListenerTryCreate()] inMapStackPeerTryWrapTcpChannelListenerPeer(): null", -1);
            return nullptr;
        }
        pbObjRelease(l->peer);
        l->peer = wrapped;
#else
        // No map stack object exists without the map subsystem in the build.
        PB_ASSERT(!optionalMapStack);
#endif
    }
    inTcpChannelListenerPeerConfiguration(l->peer, nullptr, &l->localAddress, &l->flags);
    pb::Ref<PB_STRING> local(inTcpAddressToString(l->localAddress));
    pb::Ref<PB_STRING> flagsText(inTcpFlagsToString(l->flags));
    trStreamSetPropertyCstrString(l->stream, "inLocalTcpAddress", -1, local.get());
    trStreamSetPropertyCstrString(l->stream, "inTcpFlags", -1, flagsText.get());
    return l.detach();
}

IN_TCP_CHANNEL_LISTENER *inTcpChannelListenerTryCreate(IN_STACK *stack, IN_QOS_STACK *optionalQosStack,
                                                      IN_MAP_STACK *optionalMapStack, IN_FILTER *optionalFilter,
                                                      PB_INT optionalLocalPort, PB_INT flags, TR_ANCHOR *optionalAnchor)
{
    return in___TcpChannelListenerTryCreate(stack, optionalQosStack, optionalMapStack, optionalFilter, optionalLocalPort,
                                            flags, nullptr, optionalAnchor);
}

PB_BOOL inTcpChannelListenerTryCreateRtpRtcp(IN_TCP_CHANNEL_LISTENER **rtp, IN_TCP_CHANNEL_LISTENER **rtcp, IN_STACK *stack,
                                            IN_QOS_STACK *optionalQosStack, IN_MAP_STACK *optionalMapStack,
                                            IN_FILTER *optionalFilter, PB_INT flags, TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(rtp && rtcp && stack);
    pb::Ref<TR_STREAM> stream(trStreamCreateCstr("inTcpChannelListenerTryCreateRtpRtcp()", -1));
    if (optionalAnchor)
        trAnchorComplete(optionalAnchor, stream.get());
    pb::Ref<IN_TCP_CHANNEL_LISTENER_PEER> rtpPeer, rtcpPeer;
    {
        pb::Ref<TR_ANCHOR> a(trAnchorCreate(stream.get(), 12));
        if (!in___TcpChannelListenerUnixTryCreateRtpRtcp(&rtpPeer, &rtcpPeer, stack, optionalQosStack, flags, a.get())) {
            trStreamSetNotable(stream.get());
            trStreamTextCstr(stream.get(), "[inTcpChannelListenerTryCreateRtpRtcp()] in___TcpChannelListenerUnixTryCreateRtpRtcp(): false", -1);
            return PB_FALSE;
        }
    }
    pb::Ref<TR_ANCHOR> ra(trAnchorCreateWithAnnotationCstr(stream.get(), 10, "inTcpChannelListenerRtp", -1));
    pb::Ref<IN_TCP_CHANNEL_LISTENER> a(in___TcpChannelListenerTryCreate(stack, optionalQosStack, optionalMapStack, optionalFilter,
                                                                        -1, 0, rtpPeer.get(), ra.get()));
    pb::Ref<TR_ANCHOR> rca(trAnchorCreateWithAnnotationCstr(stream.get(), 10, "inTcpChannelListenerRtcp", -1));
    pb::Ref<IN_TCP_CHANNEL_LISTENER> b(a ? in___TcpChannelListenerTryCreate(stack, optionalQosStack, optionalMapStack,
                                                                            optionalFilter, -1, 0, rtcpPeer.get(), rca.get())
                                         : nullptr);
    if (!a || !b) {
        trStreamSetNotable(stream.get());
        trStreamTextCstr(stream.get(), "[inTcpChannelListenerTryCreateRtpRtcp()] in___TcpChannelListenerTryCreate(): false", -1);
        return PB_FALSE;
    }
    pbObjRelease(*rtp);
    *rtp = a.detach();
    pbObjRelease(*rtcp);
    *rtcp = b.detach();
    return PB_TRUE;
}

IN_STACK *inTcpChannelListenerStack(IN_TCP_CHANNEL_LISTENER *l)
{
    pbObjRetain(checked(l)->stack);
    return l->stack;
}
IN_QOS_STACK *inTcpChannelListenerQosStack(IN_TCP_CHANNEL_LISTENER *l)
{
    pbObjRetain(checked(l)->qosStack);
    return l->qosStack;
}
PB_BOOL inTcpChannelListenerHasQosStack(IN_TCP_CHANNEL_LISTENER *l) { return checked(l)->qosStack != nullptr; }
IN_MAP_STACK *inTcpChannelListenerMapStack(IN_TCP_CHANNEL_LISTENER *l)
{
    pbObjRetain(checked(l)->mapStack);
    return l->mapStack;
}
PB_BOOL inTcpChannelListenerHasMapStack(IN_TCP_CHANNEL_LISTENER *l) { return checked(l)->mapStack != nullptr; }
IN_FILTER *inTcpChannelListenerFilter(IN_TCP_CHANNEL_LISTENER *l)
{
    pbObjRetain(checked(l)->filter);
    return l->filter;
}
PB_BOOL inTcpChannelListenerHasFilter(IN_TCP_CHANNEL_LISTENER *l) { return checked(l)->filter != nullptr; }
IN_TCP_CHANNEL_LISTENER_PEER *inTcpChannelListenerPeer(IN_TCP_CHANNEL_LISTENER *l)
{
    pbObjRetain(checked(l)->peer);
    return l->peer;
}
IN_TCP_ADDRESS *inTcpChannelListenerLocalAddress(IN_TCP_CHANNEL_LISTENER *l)
{
    pbObjRetain(checked(l)->localAddress);
    return l->localAddress;
}
PB_INT inTcpChannelListenerFlags(IN_TCP_CHANNEL_LISTENER *l) { return checked(l)->flags; }
void inTcpChannelListenerTraceCompleteAnchor(IN_TCP_CHANNEL_LISTENER *l, TR_ANCHOR *anchor)
{
    PB_ASSERT(anchor);
    trAnchorComplete(anchor, checked(l)->stream);
}

PB_BOOL inTcpChannelListenerError(IN_TCP_CHANNEL_LISTENER *l) { return inTcpChannelListenerPeerError(checked(l)->peer); }
void inTcpChannelListenerErrorAddSignalable(IN_TCP_CHANNEL_LISTENER *l, PB_SIGNALABLE *s) { inTcpChannelListenerPeerErrorAddSignalable(checked(l)->peer, s); }
void inTcpChannelListenerErrorDelSignalable(IN_TCP_CHANNEL_LISTENER *l, PB_SIGNALABLE *s) { inTcpChannelListenerPeerErrorDelSignalable(checked(l)->peer, s); }
PB_BOOL inTcpChannelListenerMapped(IN_TCP_CHANNEL_LISTENER *l) { return inTcpChannelListenerPeerMapped(checked(l)->peer); }
void inTcpChannelListenerMappedAddSignalable(IN_TCP_CHANNEL_LISTENER *l, PB_SIGNALABLE *s) { inTcpChannelListenerPeerMappedAddSignalable(checked(l)->peer, s); }
void inTcpChannelListenerMappedDelSignalable(IN_TCP_CHANNEL_LISTENER *l, PB_SIGNALABLE *s) { inTcpChannelListenerPeerMappedDelSignalable(checked(l)->peer, s); }
IN_TCP_ADDRESS *inTcpChannelListenerMappedLocalAddress(IN_TCP_CHANNEL_LISTENER *l) { return inTcpChannelListenerPeerMappedLocalAddress(checked(l)->peer); }

IN_TCP_CHANNEL_PROPOSAL *inTcpChannelListenerListen(IN_TCP_CHANNEL_LISTENER *l)
{
    checked(l);
    for (;;) {
        if (inTcpChannelListenerPeerError(l->peer))
            return nullptr;
        pb::Ref<IN_TCP_CHANNEL_PROPOSAL_PEER> peer(inTcpChannelListenerPeerListen(l->peer));
        if (!peer)
            return nullptr;
        pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(l->stream, 10));
        if (IN_TCP_CHANNEL_PROPOSAL *p = in___TcpChannelProposalTryCreateWithPeer(l->stack, l->qosStack, l->mapStack, l->filter,
                                                                                 peer.get(), anchor.get()))
            return p;
    }
}

void inTcpChannelListenerListenAddAlertable(IN_TCP_CHANNEL_LISTENER *l, PB_ALERTABLE *a) { inTcpChannelListenerPeerListenAddAlertable(checked(l)->peer, a); }
void inTcpChannelListenerListenDelAlertable(IN_TCP_CHANNEL_LISTENER *l, PB_ALERTABLE *a) { inTcpChannelListenerPeerListenDelAlertable(checked(l)->peer, a); }
