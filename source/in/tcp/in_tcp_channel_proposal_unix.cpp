#include "in/tcp/in_tcp_channel_proposal_unix.h"

#include "in/in_module.h"
#include "in/tcp/in_tcp_channel_unix.h"
#include "in/tcp/in_tcp_flags.h"
#include "in/tcp/in_tcp_unix_support.hpp"
#include "pb/pb_monitor.h"

struct IN___TCP_CHANNEL_PROPOSAL_UNIX_CLOSURE {
    PB___OBJ_HEADER header;
    TR_STREAM *stream;
    PB_MONITOR *monitor;
    IN_STACK *stack;
    IN_QOS_STACK *qosStack;
    IN_TCP_ADDRESS *fixLocalAddress;
    IN_TCP_ADDRESS *fixRemoteAddress;
    PB_INT flags;
    PB_INT sock; // -1 once handed on
};

typedef struct IN___TCP_CHANNEL_PROPOSAL_UNIX_CLOSURE Closure;

namespace {

void closureFree(PB_OBJ *obj)
{
    auto *c = reinterpret_cast<Closure *>(obj);
    if (c->sock >= 0)
        ::close(static_cast<int>(c->sock));
    c->sock = -1;
    pbObjClear(&c->fixRemoteAddress);
    pbObjClear(&c->fixLocalAddress);
    pbObjClear(&c->qosStack);
    pbObjClear(&c->stack);
    pbObjClear(&c->monitor);
    pbObjClear(&c->stream);
}

} // namespace

PB_SORT_DEFINE(in___sort_IN___TCP_CHANNEL_PROPOSAL_UNIX_CLOSURE, &in___module, "IN___TCP_CHANNEL_PROPOSAL_UNIX_CLOSURE",
               closureFree, nullptr, nullptr);

namespace {

Closure *closureOf(PB_OBJ *obj)
{
    PB_ASSERT(obj && pbObjSort(obj) == &in___sort_IN___TCP_CHANNEL_PROPOSAL_UNIX_CLOSURE);
    return reinterpret_cast<Closure *>(obj);
}

void haltFunc(PB_OBJ *obj) { trStreamTextCstr(closureOf(obj)->stream, "[in___TcpChannelProposalUnixClosureHaltFunc()]", -1); }

void traceCompleteAnchorFunc(PB_OBJ *obj, TR_ANCHOR *anchor) { trAnchorComplete(anchor, closureOf(obj)->stream); }

void configurationFunc(PB_OBJ *obj, IN_STACK **stack, IN_TCP_ADDRESS **localAddress, IN_TCP_ADDRESS **remoteAddress,
                       PB_INT *flags)
{
    Closure *c = closureOf(obj);
    if (stack)
        pbObjSet(stack, c->stack);
    if (localAddress)
        pbObjSet(localAddress, c->fixLocalAddress);
    if (remoteAddress)
        pbObjSet(remoteAddress, c->fixRemoteAddress);
    if (flags)
        *flags = c->flags;
}

IN_TCP_CHANNEL_PEER *acceptFunc(PB_OBJ *obj)
{
    Closure *c = closureOf(obj);
    pb::MonitorGuard lock(c->monitor);
    if (c->sock < 0)
        return nullptr;
    const PB_INT sock = c->sock;
    // Handed on whatever the result: the socket peer owns (or has closed) it now.
    c->sock = -1;
    pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(c->stream, 20));
    return in___TcpChannelUnixTryCreate(c->stack, c->qosStack, -1, nullptr, sock, c->flags, anchor.get());
}

} // namespace

IN_TCP_CHANNEL_PROPOSAL_PEER *in___TcpChannelProposalUnixTryCreateWithSocket(IN_STACK *stack, IN_QOS_STACK *optionalQosStack,
                                                                            PB_INT sock, PB_INT flags,
                                                                            TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(stack);
    PB_ASSERT(sock >= 0);
    auto *c = static_cast<Closure *>(pb___ObjCreate(sizeof(Closure), &in___sort_IN___TCP_CHANNEL_PROPOSAL_UNIX_CLOSURE));
    pb::Ref<PB_OBJ> hold(reinterpret_cast<PB_OBJ *>(c));
    c->sock = sock;
    c->monitor = pbMonitorCreate();
    pbObjSet(&c->stack, stack);
    pbObjSet(&c->qosStack, optionalQosStack);
    c->flags = inTcpFlagsNormalize(flags);
    c->stream = trStreamCreateCstr("IN___TCP_CHANNEL_PROPOSAL_UNIX", -1);
    if (optionalAnchor)
        trAnchorComplete(optionalAnchor, c->stream);
    in_tcp::setFlagsProperty(c->stream, c->flags);
    const int fd = static_cast<int>(sock);
    if (!in_tcp::socketAddress(fd, false, &c->fixLocalAddress)) {
        const int error = errno;
        trStreamSetNotable(c->stream);
        trStreamTextFormatCstr(c->stream,
                               "[in___TcpChannelProposalUnixClosureTryGatherConfiguration()] getsockname(): -1, error: %~s",
                               -1, in_tcp::errnoText(error));
        return nullptr;
    }
    if (!in_tcp::socketAddress(fd, true, &c->fixRemoteAddress)) {
        const int error = errno;
        trStreamSetNotable(c->stream);
        trStreamTextFormatCstr(c->stream,
                               "[in___TcpChannelProposalUnixClosureTryGatherConfiguration()] getpeername(): -1, error: %~s",
                               -1, in_tcp::errnoText(error));
        return nullptr;
    }
    pb::Ref<PB_STRING> local(inTcpAddressToString(c->fixLocalAddress));
    pb::Ref<PB_STRING> remote(inTcpAddressToString(c->fixRemoteAddress));
    trStreamSetPropertyCstrString(c->stream, "inLocalTcpAddress", -1, local.get());
    trStreamSetPropertyCstrString(c->stream, "inRemoteTcpAddress", -1, remote.get());
    return inTcpChannelProposalPeerCreate(reinterpret_cast<PB_OBJ *>(c), haltFunc, traceCompleteAnchorFunc,
                                          configurationFunc, acceptFunc);
}
