#include "in/map_static/in_map_static_stack_backend.h"

#include "in/map/in_map_stack_backend.h"
#include "in/map_static/in_map_static_tcp_channel_closure.h"
#include "in/map_static/in_map_static_tcp_channel_listener_closure.h"
#include "in/map_static/in_map_static_udp_channel_closure.h"

namespace {

IN_MAP_STACK_BACKEND *mapBackend = static_cast<IN_MAP_STACK_BACKEND *>(PB___INVALID_PTR);

void peerTraceCompleteAnchor(PB_OBJ *backend, TR_ANCHOR *anchor)
{
    inMapStaticStackTraceCompleteAnchor(inMapStaticStackFrom(backend), anchor);
}

IN_TCP_CHANNEL_PEER *peerWrapTcpChannel(PB_OBJ *backend, IN_TCP_CHANNEL_PEER *peer, TR_ANCHOR *anchor)
{
    return in___MapStaticTryWrapTcpChannelPeer(inMapStaticStackFrom(backend), peer, anchor);
}

IN_TCP_CHANNEL_LISTENER_PEER *peerWrapTcpListener(PB_OBJ *backend, IN_TCP_CHANNEL_LISTENER_PEER *peer, TR_ANCHOR *anchor)
{
    return in___MapStaticTryWrapTcpChannelListenerPeer(inMapStaticStackFrom(backend), peer, anchor);
}

IN_UDP_CHANNEL_PEER *peerWrapUdpChannel(PB_OBJ *backend, IN_UDP_CHANNEL_PEER *peer, TR_ANCHOR *anchor)
{
    return in___MapStaticTryWrapUdpChannelPeer(inMapStaticStackFrom(backend), peer, anchor);
}

IN_MAP_STACK_PEER *createPeer(PB_OBJ *, PB_OBJ *backendStack)
{
    PB_ASSERT(pbObjSort(backendStack) == inMapStaticStackSort());
    return in___MapStaticStackPeerCreate(inMapStaticStackFrom(backendStack));
}

} // namespace

IN_MAP_STACK_PEER *in___MapStaticStackPeerCreate(IN_MAP_STATIC_STACK *stack)
{
    PB_ASSERT(stack);
    return inMapStackPeerCreate(inMapStaticStackObj(stack), peerTraceCompleteAnchor, peerWrapTcpChannel,
                                peerWrapTcpListener, peerWrapUdpChannel);
}

void in___MapStaticStackBackendStartup(void)
{
    mapBackend = inMapStackBackendCreate(inMapStaticStackSort(), createPeer, nullptr);
}

void in___MapStaticStackBackendShutdown(void)
{
    pbObjRelease(mapBackend);
    mapBackend = static_cast<IN_MAP_STACK_BACKEND *>(PB___INVALID_PTR);
}
