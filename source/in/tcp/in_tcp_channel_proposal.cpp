#include "in/tcp/in_tcp_channel_proposal.h"

#include "in/in_module.h"
#include "in/tcp/in_tcp_channel_support.hpp"
#include "in/tcp/in_tcp_flags.h"
#include "pb/pb_ref.hpp"

struct IN_TCP_CHANNEL_PROPOSAL {
    PB___OBJ_HEADER header;
    TR_STREAM *stream;
    IN_STACK *stack;
    IN_QOS_STACK *qosStack;
    IN_MAP_STACK *mapStack;
    IN_FILTER *filter;
    IN_TCP_CHANNEL_PROPOSAL_PEER *peer;
    IN_TCP_ADDRESS *localAddress;
    IN_TCP_ADDRESS *remoteAddress;
    PB_INT flags;
};

namespace {

void proposalFree(PB_OBJ *obj)
{
    auto *p = reinterpret_cast<IN_TCP_CHANNEL_PROPOSAL *>(obj);
    pbObjClear(&p->remoteAddress);
    pbObjClear(&p->localAddress);
    pbObjClear(&p->peer);
    pbObjClear(&p->filter);
    pbObjClear(&p->mapStack);
    pbObjClear(&p->qosStack);
    pbObjClear(&p->stack);
    pbObjClear(&p->stream);
}

IN_TCP_CHANNEL_PROPOSAL *checked(IN_TCP_CHANNEL_PROPOSAL *p)
{
    PB_ASSERT(p);
    return p;
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_TCP_CHANNEL_PROPOSAL, &in___module, "IN_TCP_CHANNEL_PROPOSAL", proposalFree, nullptr, nullptr);
PB_TYPE_DEFINE(inTcpChannelProposal, IN_TCP_CHANNEL_PROPOSAL, in___sort_IN_TCP_CHANNEL_PROPOSAL)

IN_TCP_CHANNEL_PROPOSAL *in___TcpChannelProposalTryCreateWithPeer(IN_STACK *stack, IN_QOS_STACK *optionalQosStack,
                                                                 IN_MAP_STACK *optionalMapStack, IN_FILTER *optionalFilter,
                                                                 IN_TCP_CHANNEL_PROPOSAL_PEER *peer,
                                                                 TR_ANCHOR *optionalAnchor)
{
    PB_ASSERT(stack);
    PB_ASSERT(peer);
    auto *raw = static_cast<IN_TCP_CHANNEL_PROPOSAL *>(
        pb___ObjCreate(sizeof(IN_TCP_CHANNEL_PROPOSAL), &in___sort_IN_TCP_CHANNEL_PROPOSAL));
    pb::Ref<IN_TCP_CHANNEL_PROPOSAL> p(raw);
    pbObjSet(&p->stack, stack);
    pbObjSet(&p->qosStack, optionalQosStack);
    pbObjSet(&p->mapStack, optionalMapStack);
    pbObjSet(&p->filter, optionalFilter);
    pbObjSet(&p->peer, peer);
    inTcpChannelProposalPeerConfiguration(peer, nullptr, &p->localAddress, &p->remoteAddress, &p->flags);
    p->stream = trStreamCreateCstr("IN_TCP_CHANNEL_PROPOSAL", -1);
    if (optionalAnchor)
        trAnchorComplete(optionalAnchor, p->stream);
    {
        pb::Ref<TR_ANCHOR> a(trAnchorCreate(p->stream, 18));
        inStackTraceCompleteAnchor(stack, a.get());
    }
    in_tcp::anchorOptional(p->stream, optionalQosStack, optionalMapStack, optionalFilter);
    {
        pb::Ref<TR_ANCHOR> a(trAnchorCreate(p->stream, 12));
        inTcpChannelProposalPeerTraceCompleteAnchor(peer, a.get());
    }
    pb::Ref<PB_STRING> local(inTcpAddressToString(p->localAddress));
    pb::Ref<PB_STRING> remote(inTcpAddressToString(p->remoteAddress));
    pb::Ref<PB_STRING> flags(inTcpFlagsToString(p->flags));
    trStreamSetPropertyCstrString(p->stream, "inLocalTcpAddress", -1, local.get());
    trStreamSetPropertyCstrString(p->stream, "inRemoteTcpAddress", -1, remote.get());
    trStreamSetPropertyCstrString(p->stream, "inTcpFlags", -1, flags.get());
    if (optionalFilter && !in_tcp::filterAdmits(optionalFilter, p->remoteAddress)) {
        trStreamSetNotable(p->stream);
        trStreamTextCstr(p->stream, "[in___TcpChannelProposalTryCreateWithPeer()] inFilterCheckTcpAddress(): false", -1);
        trStreamSetPropertyCstrString(p->stream, "inFilteredTcpAddress", -1, remote.get());
        return nullptr;
    }
    return p.detach();
}

IN_STACK *inTcpChannelProposalStack(IN_TCP_CHANNEL_PROPOSAL *p)
{
    pbObjRetain(checked(p)->stack);
    return p->stack;
}
IN_QOS_STACK *inTcpChannelProposalQosStack(IN_TCP_CHANNEL_PROPOSAL *p)
{
    pbObjRetain(checked(p)->qosStack);
    return p->qosStack;
}
PB_BOOL inTcpChannelProposalHasQosStack(IN_TCP_CHANNEL_PROPOSAL *p) { return checked(p)->qosStack != nullptr; }
IN_MAP_STACK *inTcpChannelProposalMapStack(IN_TCP_CHANNEL_PROPOSAL *p)
{
    pbObjRetain(checked(p)->mapStack);
    return p->mapStack;
}
PB_BOOL inTcpChannelProposalHasMapStack(IN_TCP_CHANNEL_PROPOSAL *p) { return checked(p)->mapStack != nullptr; }
IN_FILTER *inTcpChannelProposalFilter(IN_TCP_CHANNEL_PROPOSAL *p)
{
    pbObjRetain(checked(p)->filter);
    return p->filter;
}
PB_BOOL inTcpChannelProposalHasFilter(IN_TCP_CHANNEL_PROPOSAL *p) { return checked(p)->filter != nullptr; }
IN_TCP_CHANNEL_PROPOSAL_PEER *inTcpChannelProposalPeer(IN_TCP_CHANNEL_PROPOSAL *p)
{
    pbObjRetain(checked(p)->peer);
    return p->peer;
}
IN_TCP_ADDRESS *inTcpChannelProposalLocalAddress(IN_TCP_CHANNEL_PROPOSAL *p)
{
    pbObjRetain(checked(p)->localAddress);
    return p->localAddress;
}
IN_TCP_ADDRESS *inTcpChannelProposalRemoteAddress(IN_TCP_CHANNEL_PROPOSAL *p)
{
    pbObjRetain(checked(p)->remoteAddress);
    return p->remoteAddress;
}
PB_INT inTcpChannelProposalFlags(IN_TCP_CHANNEL_PROPOSAL *p) { return checked(p)->flags; }
void inTcpChannelProposalTraceCompleteAnchor(IN_TCP_CHANNEL_PROPOSAL *p, TR_ANCHOR *anchor)
{
    PB_ASSERT(anchor);
    trAnchorComplete(anchor, checked(p)->stream);
}

IN_TCP_CHANNEL *inTcpChannelProposalAccept(IN_TCP_CHANNEL_PROPOSAL *p)
{
    pb::Ref<IN_TCP_CHANNEL_PEER> peer(inTcpChannelProposalPeerAccept(checked(p)->peer));
    if (!peer)
        return nullptr;
    pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(p->stream, 20));
    return in___TcpChannelTryCreateWithPeer(p->stack, p->qosStack, p->mapStack, p->filter, peer.get(), anchor.get());
}
