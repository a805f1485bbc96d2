#include "in/tcp/in_tcp_channel_peer.h"

#include "in/in_module.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The functions of an implementation. Every peer of one implementation has the same set, so peers
// share one copy of it.
struct PeerFuncs {
    IN_TCP_CHANNEL_PEER_HALT_FUNC halt;
    IN_TCP_CHANNEL_PEER_TRACE_COMPLETE_ANCHOR_FUNC traceCompleteAnchor;
    IN_TCP_CHANNEL_PEER_CONFIGURATION_FUNC configuration;
    IN_TCP_CHANNEL_PEER_STATE_FUNC end;
    IN_TCP_CHANNEL_PEER_SIGNALABLE_FUNC endAdd, endDel;
    IN_TCP_CHANNEL_PEER_STATE_FUNC error;
    IN_TCP_CHANNEL_PEER_SIGNALABLE_FUNC errorAdd, errorDel;
    IN_TCP_CHANNEL_PEER_STATE_FUNC mapped;
    IN_TCP_CHANNEL_PEER_SIGNALABLE_FUNC mappedAdd, mappedDel;
    IN_TCP_CHANNEL_PEER_MAPPED_LOCAL_ADDRESS_FUNC mappedLocalAddress;
    IN_TCP_CHANNEL_PEER_STATE_FUNC active;
    IN_TCP_CHANNEL_PEER_SIGNALABLE_FUNC activeAdd, activeDel;
    IN_TCP_CHANNEL_PEER_SEND_BYTES_FUNC sendBytes;
    IN_TCP_CHANNEL_PEER_ALERTABLE_FUNC sendAdd, sendDel;
    IN_TCP_CHANNEL_PEER_RECEIVE_BYTES_FUNC receiveBytes;
    IN_TCP_CHANNEL_PEER_ALERTABLE_FUNC receiveAdd, receiveDel;
    IN_TCP_CHANNEL_PEER_TERMINATE_FUNC terminate;
};

} // namespace

struct IN_TCP_CHANNEL_PEER {
    PB___OBJ_HEADER header;
    PB_OBJ *closure;
    // The functions: shared, or owned when the low bit is set (a flag field would take the peer
    // past its 96-byte block).
    uintptr_t funcs;
};
static_assert(sizeof(IN_TCP_CHANNEL_PEER) <= 96, "IN_TCP_CHANNEL_PEER outgrew its block");
static_assert(alignof(PeerFuncs) > 1, "the low bit of a PeerFuncs address is free");

namespace {

constexpr uintptr_t kOwnedFuncs = 1;

const PeerFuncs *funcsOf(const IN_TCP_CHANNEL_PEER *peer)
{
    return reinterpret_cast<const PeerFuncs *>(peer->funcs & ~kOwnedFuncs);
}

void peerFree(PB_OBJ *obj)
{
    auto *peer = reinterpret_cast<IN_TCP_CHANNEL_PEER *>(obj);
    const PeerFuncs *f = funcsOf(peer);
    f->halt(peer->closure);
    pbObjClear(&peer->closure);
    if (peer->funcs & kOwnedFuncs)
        delete f;
}

// The shared copy of f, kept for the life of the program; null past a bound of distinct sets.
const PeerFuncs *sharedFuncs(const PeerFuncs &f)
{
    constexpr size_t kMaxShared = 64;
    // The last set this thread used: most threads make peers of one implementation.
    thread_local const PeerFuncs *last = nullptr;
    if (last && std::memcmp(last, &f, sizeof f) == 0)
        return last;
    static std::mutex mutex;
    static auto *shared = new std::vector<const PeerFuncs *>;
    std::lock_guard<std::mutex> lock(mutex);
    for (const PeerFuncs *known : *shared)
        if (std::memcmp(known, &f, sizeof f) == 0)
            return last = known;
    if (shared->size() >= kMaxShared)
        return nullptr;
    shared->push_back(new PeerFuncs(f));
    return last = shared->back();
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_TCP_CHANNEL_PEER, &in___module, "IN_TCP_CHANNEL_PEER", peerFree, nullptr, nullptr);
PB_TYPE_DEFINE(inTcpChannelPeer, IN_TCP_CHANNEL_PEER, in___sort_IN_TCP_CHANNEL_PEER)

IN_TCP_CHANNEL_PEER *inTcpChannelPeerCreate(
    PB_OBJ *closure, IN_TCP_CHANNEL_PEER_HALT_FUNC haltFunc,
    IN_TCP_CHANNEL_PEER_TRACE_COMPLETE_ANCHOR_FUNC traceCompleteAnchorFunc,
    IN_TCP_CHANNEL_PEER_CONFIGURATION_FUNC configurationFunc, IN_TCP_CHANNEL_PEER_STATE_FUNC endFunc,
    IN_TCP_CHANNEL_PEER_SIGNALABLE_FUNC endAddSignalableFunc, IN_TCP_CHANNEL_PEER_SIGNALABLE_FUNC endDelSignalableFunc,
    IN_TCP_CHANNEL_PEER_STATE_FUNC errorFunc, IN_TCP_CHANNEL_PEER_SIGNALABLE_FUNC errorAddSignalableFunc,
    IN_TCP_CHANNEL_PEER_SIGNALABLE_FUNC errorDelSignalableFunc, IN_TCP_CHANNEL_PEER_STATE_FUNC mappedFunc,
    IN_TCP_CHANNEL_PEER_SIGNALABLE_FUNC mappedAddSignalableFunc,
    IN_TCP_CHANNEL_PEER_SIGNALABLE_FUNC mappedDelSignalableFunc,
    IN_TCP_CHANNEL_PEER_MAPPED_LOCAL_ADDRESS_FUNC mappedLocalAddressFunc, IN_TCP_CHANNEL_PEER_STATE_FUNC activeFunc,
    IN_TCP_CHANNEL_PEER_SIGNALABLE_FUNC activeAddSignalableFunc,
    IN_TCP_CHANNEL_PEER_SIGNALABLE_FUNC activeDelSignalableFunc, IN_TCP_CHANNEL_PEER_SEND_BYTES_FUNC sendBytesFunc,
    IN_TCP_CHANNEL_PEER_ALERTABLE_FUNC sendAddAlertableFunc, IN_TCP_CHANNEL_PEER_ALERTABLE_FUNC sendDelAlertableFunc,
    IN_TCP_CHANNEL_PEER_RECEIVE_BYTES_FUNC receiveBytesFunc,
    IN_TCP_CHANNEL_PEER_ALERTABLE_FUNC receiveAddAlertableFunc,
    IN_TCP_CHANNEL_PEER_ALERTABLE_FUNC receiveDelAlertableFunc, IN_TCP_CHANNEL_PEER_TERMINATE_FUNC terminateFunc)
{
    PB_ASSERT(haltFunc);
    PB_ASSERT(traceCompleteAnchorFunc);
    PB_ASSERT(configurationFunc);
    PB_ASSERT(endFunc);
    PB_ASSERT(endAddSignalableFunc);
    PB_ASSERT(endDelSignalableFunc);
    PB_ASSERT(errorFunc);
    PB_ASSERT(errorAddSignalableFunc);
    PB_ASSERT(errorDelSignalableFunc);
    PB_ASSERT(mappedFunc);
    PB_ASSERT(mappedAddSignalableFunc);
    PB_ASSERT(mappedDelSignalableFunc);
    PB_ASSERT(mappedLocalAddressFunc);
    PB_ASSERT(activeFunc);
    PB_ASSERT(activeAddSignalableFunc);
    PB_ASSERT(activeDelSignalableFunc);
    PB_ASSERT(sendBytesFunc);
    PB_ASSERT(sendAddAlertableFunc);
    PB_ASSERT(sendDelAlertableFunc);
    PB_ASSERT(receiveBytesFunc);
    PB_ASSERT(receiveAddAlertableFunc);
    PB_ASSERT(receiveDelAlertableFunc);
    PB_ASSERT(terminateFunc);
    PeerFuncs f{};
    f.halt = haltFunc;
    f.traceCompleteAnchor = traceCompleteAnchorFunc;
    f.configuration = configurationFunc;
    f.end = endFunc;
    f.endAdd = endAddSignalableFunc;
    f.endDel = endDelSignalableFunc;
    f.error = errorFunc;
    f.errorAdd = errorAddSignalableFunc;
    f.errorDel = errorDelSignalableFunc;
    f.mapped = mappedFunc;
    f.mappedAdd = mappedAddSignalableFunc;
    f.mappedDel = mappedDelSignalableFunc;
    f.mappedLocalAddress = mappedLocalAddressFunc;
    f.active = activeFunc;
    f.activeAdd = activeAddSignalableFunc;
    f.activeDel = activeDelSignalableFunc;
    f.sendBytes = sendBytesFunc;
    f.sendAdd = sendAddAlertableFunc;
    f.sendDel = sendDelAlertableFunc;
    f.receiveBytes = receiveBytesFunc;
    f.receiveAdd = receiveAddAlertableFunc;
    f.receiveDel = receiveDelAlertableFunc;
    f.terminate = terminateFunc;
    auto *peer = static_cast<IN_TCP_CHANNEL_PEER *>(pb___ObjCreate(sizeof(IN_TCP_CHANNEL_PEER), &in___sort_IN_TCP_CHANNEL_PEER));
    pbObjRetain(closure);
    peer->closure = closure;
    if (const PeerFuncs *shared = sharedFuncs(f))
        peer->funcs = reinterpret_cast<uintptr_t>(shared);
    else
        peer->funcs = reinterpret_cast<uintptr_t>(new PeerFuncs(f)) | kOwnedFuncs;
    return peer;
}

#define IN___PEER(p) (PB_ASSERT(p), funcsOf(p))

void inTcpChannelPeerTraceCompleteAnchor(IN_TCP_CHANNEL_PEER *peer, TR_ANCHOR *anchor)
{
    PB_ASSERT(anchor);
    IN___PEER(peer)->traceCompleteAnchor(peer->closure, anchor);
}
PB_OBJ *in___TcpChannelPeerClosure(IN_TCP_CHANNEL_PEER *peer)
{
    PB_ASSERT(peer);
    return peer->closure;
}
void inTcpChannelPeerConfiguration(IN_TCP_CHANNEL_PEER *peer, IN_STACK **stack, IN_TCP_ADDRESS **localAddress,
                                   IN_TCP_ADDRESS **remoteAddress, PB_INT *flags)
{
    IN___PEER(peer)->configuration(peer->closure, stack, localAddress, remoteAddress, flags);
}
PB_BOOL inTcpChannelPeerEnd(IN_TCP_CHANNEL_PEER *peer) { return IN___PEER(peer)->end(peer->closure); }
void inTcpChannelPeerEndAddSignalable(IN_TCP_CHANNEL_PEER *peer, PB_SIGNALABLE *s) { IN___PEER(peer)->endAdd(peer->closure, s); }
void inTcpChannelPeerEndDelSignalable(IN_TCP_CHANNEL_PEER *peer, PB_SIGNALABLE *s) { IN___PEER(peer)->endDel(peer->closure, s); }
PB_BOOL inTcpChannelPeerError(IN_TCP_CHANNEL_PEER *peer) { return IN___PEER(peer)->error(peer->closure); }
void inTcpChannelPeerErrorAddSignalable(IN_TCP_CHANNEL_PEER *peer, PB_SIGNALABLE *s) { IN___PEER(peer)->errorAdd(peer->closure, s); }
void inTcpChannelPeerErrorDelSignalable(IN_TCP_CHANNEL_PEER *peer, PB_SIGNALABLE *s) { IN___PEER(peer)->errorDel(peer->closure, s); }
PB_BOOL inTcpChannelPeerMapped(IN_TCP_CHANNEL_PEER *peer) { return IN___PEER(peer)->mapped(peer->closure); }
void inTcpChannelPeerMappedAddSignalable(IN_TCP_CHANNEL_PEER *peer, PB_SIGNALABLE *s) { IN___PEER(peer)->mappedAdd(peer->closure, s); }
void inTcpChannelPeerMappedDelSignalable(IN_TCP_CHANNEL_PEER *peer, PB_SIGNALABLE *s) { IN___PEER(peer)->mappedDel(peer->closure, s); }
IN_TCP_ADDRESS *inTcpChannelPeerMappedLocalAddress(IN_TCP_CHANNEL_PEER *peer) { return IN___PEER(peer)->mappedLocalAddress(peer->closure); }
PB_BOOL inTcpChannelPeerActive(IN_TCP_CHANNEL_PEER *peer) { return IN___PEER(peer)->active(peer->closure); }
void inTcpChannelPeerActiveAddSignalable(IN_TCP_CHANNEL_PEER *peer, PB_SIGNALABLE *s) { IN___PEER(peer)->activeAdd(peer->closure, s); }
void inTcpChannelPeerActiveDelSignalable(IN_TCP_CHANNEL_PEER *peer, PB_SIGNALABLE *s) { IN___PEER(peer)->activeDel(peer->closure, s); }
PB_INT inTcpChannelPeerSendBytes(IN_TCP_CHANNEL_PEER *peer, const void *bytes, PB_INT count)
{
    PB_ASSERT(count >= 0);
    return IN___PEER(peer)->sendBytes(peer->closure, bytes, count);
}
void inTcpChannelPeerSendAddAlertable(IN_TCP_CHANNEL_PEER *peer, PB_ALERTABLE *a) { IN___PEER(peer)->sendAdd(peer->closure, a); }
void inTcpChannelPeerSendDelAlertable(IN_TCP_CHANNEL_PEER *peer, PB_ALERTABLE *a) { IN___PEER(peer)->sendDel(peer->closure, a); }
PB_INT inTcpChannelPeerReceiveBytes(IN_TCP_CHANNEL_PEER *peer, void *buffer, PB_INT maxCount)
{
    PB_ASSERT(maxCount >= 0);
    return IN___PEER(peer)->receiveBytes(peer->closure, buffer, maxCount);
}
void inTcpChannelPeerReceiveAddAlertable(IN_TCP_CHANNEL_PEER *peer, PB_ALERTABLE *a) { IN___PEER(peer)->receiveAdd(peer->closure, a); }
void inTcpChannelPeerReceiveDelAlertable(IN_TCP_CHANNEL_PEER *peer, PB_ALERTABLE *a) { IN___PEER(peer)->receiveDel(peer->closure, a); }
void inTcpChannelPeerTerminate(IN_TCP_CHANNEL_PEER *peer) { IN___PEER(peer)->terminate(peer->closure); }
