#include "in/tcp/in_tcp_channel_proposal_peer.h"

#include "in/in_module.h"

struct IN_TCP_CHANNEL_PROPOSAL_PEER {
    PB___OBJ_HEADER header;
    PB_OBJ *closure;
    IN_TCP_CHANNEL_PROPOSAL_PEER_HALT_FUNC halt;
    IN_TCP_CHANNEL_PROPOSAL_PEER_TRACE_COMPLETE_ANCHOR_FUNC traceCompleteAnchor;
    IN_TCP_CHANNEL_PROPOSAL_PEER_CONFIGURATION_FUNC configuration;
    IN_TCP_CHANNEL_PROPOSAL_PEER_ACCEPT_FUNC accept;
};

namespace {

void peerFree(PB_OBJ *obj)
{
    auto *peer = reinterpret_cast<IN_TCP_CHANNEL_PROPOSAL_PEER *>(obj);
    peer->halt(peer->closure);
    pbObjClear(&peer->closure);
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_TCP_CHANNEL_PROPOSAL_PEER, &in___module, "IN_TCP_CHANNEL_PROPOSAL_PEER", peerFree, nullptr,
               nullptr);
PB_TYPE_DEFINE(inTcpChannelProposalPeer, IN_TCP_CHANNEL_PROPOSAL_PEER, in___sort_IN_TCP_CHANNEL_PROPOSAL_PEER)

IN_TCP_CHANNEL_PROPOSAL_PEER *inTcpChannelProposalPeerCreate(
    PB_OBJ *closure, IN_TCP_CHANNEL_PROPOSAL_PEER_HALT_FUNC haltFunc,
    IN_TCP_CHANNEL_PROPOSAL_PEER_TRACE_COMPLETE_ANCHOR_FUNC traceCompleteAnchorFunc,
    IN_TCP_CHANNEL_PROPOSAL_PEER_CONFIGURATION_FUNC configurationFunc, IN_TCP_CHANNEL_PROPOSAL_PEER_ACCEPT_FUNC acceptFunc)
{
    PB_ASSERT(haltFunc);
    PB_ASSERT(traceCompleteAnchorFunc);
    PB_ASSERT(configurationFunc);
    PB_ASSERT(acceptFunc);
    auto *peer = static_cast<IN_TCP_CHANNEL_PROPOSAL_PEER *>(
        pb___ObjCreate(sizeof(IN_TCP_CHANNEL_PROPOSAL_PEER), &in___sort_IN_TCP_CHANNEL_PROPOSAL_PEER));
    pbObjRetain(closure);
    peer->closure = closure;
    peer->halt = haltFunc;
    peer->traceCompleteAnchor = traceCompleteAnchorFunc;
    peer->configuration = configurationFunc;
    peer->accept = acceptFunc;
    return peer;
}

void inTcpChannelProposalPeerTraceCompleteAnchor(IN_TCP_CHANNEL_PROPOSAL_PEER *peer, TR_ANCHOR *anchor)
{
    PB_ASSERT(peer);
    PB_ASSERT(anchor);
    peer->traceCompleteAnchor(peer->closure, anchor);
}

void inTcpChannelProposalPeerConfiguration(IN_TCP_CHANNEL_PROPOSAL_PEER *peer, IN_STACK **stack,
                                           IN_TCP_ADDRESS **localAddress, IN_TCP_ADDRESS **remoteAddress, PB_INT *flags)
{
    PB_ASSERT(peer);
    peer->configuration(peer->closure, stack, localAddress, remoteAddress, flags);
}

IN_TCP_CHANNEL_PEER *inTcpChannelProposalPeerAccept(IN_TCP_CHANNEL_PROPOSAL_PEER *peer)
{
    PB_ASSERT(peer);
    return peer->accept(peer->closure);
}
