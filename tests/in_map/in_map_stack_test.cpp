// Map stacks over a backend registered for a sort of the test's own: no backend stack, a sort without
// backend, objects made and replaced by name through the configuration system, options that keep the
// observed object, the peer's forwarding, and the store forms of map options.
#include <gtest/gtest.h>

#include <atomic>

#include "cs/cs_configuration.h"
#include "cs/cs_sort_backend.h"
#include "in/map/in_map_stack.h"
#include "in/map/in_map_stack_backend.h"
#include "pb/pb_barrier.h"
#include "pb/pb_ref.hpp"
#include "../in/base/in_values_support.hpp"

namespace {

using invalues::str;
using invalues::take;
using invalues::text;

// Backend stack objects of a sort only this test knows.
struct TestBackendStack {
    PB___OBJ_HEADER header;
};
PB_SORT_DEFINE(testSortBackendStack, nullptr, "TEST_MAP_BACKEND_STACK", nullptr, nullptr, nullptr);
PB_SORT_DEFINE(testSortUnbacked, nullptr, "TEST_MAP_UNBACKED", nullptr, nullptr, nullptr);

std::atomic<int> anchorsCompleted{0};
PB_OBJ *lastWrappedBackend = nullptr;

void traceCompleteAnchor(PB_OBJ *, TR_ANCHOR *) { anchorsCompleted.fetch_add(1); }
IN_TCP_CHANNEL_PEER *wrapTcp(PB_OBJ *, IN_TCP_CHANNEL_PEER *, TR_ANCHOR *) { return nullptr; }
IN_TCP_CHANNEL_LISTENER_PEER *wrapListener(PB_OBJ *, IN_TCP_CHANNEL_LISTENER_PEER *, TR_ANCHOR *) { return nullptr; }
// Hands the given peer back, so the test sees what was passed through.
IN_UDP_CHANNEL_PEER *wrapUdp(PB_OBJ *backend, IN_UDP_CHANNEL_PEER *peer, TR_ANCHOR *)
{
    lastWrappedBackend = backend;
    return peer;
}

IN_MAP_STACK_PEER *createPeer(PB_OBJ *, PB_OBJ *backendStack)
{
    return inMapStackPeerCreate(backendStack, traceCompleteAnchor, wrapTcp, wrapListener, wrapUdp);
}

PB_OBJ *makeObject(const PB_SORT *sort) { return static_cast<PB_OBJ *>(pb___ObjCreate(sizeof(TestBackendStack), sort)); }

PB_OBJ *csTryCreate(void *, PB_STORE *, TR_ANCHOR *) { return makeObject(&testSortBackendStack); }
PB_OBJ *csTryCreateUnbacked(void *, PB_STORE *, TR_ANCHOR *) { return makeObject(&testSortUnbacked); }

struct Watch {
    pb::Ref<PB_BARRIER> barrier{pbBarrierCreate(PB_TRUE)};
    pb::Ref<PB_SIGNALABLE> signalable{pbSignalableCreateWithBarrier(barrier.get())};
    bool fired() const { return !pbBarrierBlocked(barrier.get()); }
    bool wait() { return pbBarrierPassTimed(barrier.get(), 5000); }
};

struct Watches {
    Watch peer, configuration;
    explicit Watches(IN_MAP_STACK *stack)
    {
        inMapStackPeerAddSignalable(stack, peer.signalable.get());
        in___MapStackConfigurationAddSignalable(stack, configuration.signalable.get());
    }
};

class InMapStack : public ::testing::Test {
protected:
    void SetUp() override
    {
        registration.reset(inMapStackBackendCreate(&testSortBackendStack, createPeer, nullptr));
        csBackend.reset(csSortBackendCreate(&testSortBackendStack, csTryCreate, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
        csUnbacked.reset(csSortBackendCreate(&testSortUnbacked, csTryCreateUnbacked, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    }
    void TearDown() override
    {
        csConfigurationDelObjectCstr("backendA");
        csConfigurationDelObjectCstr("unbacked");
    }
    pb::Ref<IN_MAP_STACK_BACKEND> registration;
    pb::Ref<CS_SORT_BACKEND> csBackend, csUnbacked;
};

pb::Ref<IN_MAP_OPTIONS> named(const char *name)
{
    pb::Ref<IN_MAP_OPTIONS> o(inMapOptionsCreate());
    inMapOptionsSetBackendStackName(&o, str(name).get());
    return o;
}

TEST_F(InMapStack, NoBackendStackOrNoBackendGivesNoPeer)
{
    pb::Ref<IN_MAP_STACK> none(inMapStackCreate(pb::Ref<IN_MAP_OPTIONS>(inMapOptionsCreate()).get(), nullptr));
    EXPECT_FALSE(inMapStackHasPeer(none.get()));
    ASSERT_TRUE(csConfigurationTrySetObjectCstr("unbacked", "TEST_MAP_UNBACKED", nullptr, nullptr));
    pb::Ref<IN_MAP_STACK> unbacked(inMapStackCreate(named("unbacked").get(), nullptr));
    EXPECT_FALSE(inMapStackHasPeer(unbacked.get()));
    // An object given directly whose sort has a backend gives a peer at once.
    pb::Ref<PB_OBJ> object(makeObject(&testSortBackendStack));
    pb::Ref<IN_MAP_OPTIONS> direct(inMapOptionsCreate());
    inMapOptionsSetBackendStack(&direct, object.get());
    pb::Ref<IN_MAP_STACK> s(inMapStackCreate(direct.get(), nullptr));
    pb::Ref<IN_MAP_STACK_PEER> peer(inMapStackPeer(s.get()));
    ASSERT_TRUE(peer);
    EXPECT_EQ(pb::Ref<PB_OBJ>(inMapStackPeerBackend(peer.get())).get(), object.get());
}

TEST_F(InMapStack, FollowsTheNamedObjectAsItIsMadeAndReplaced)
{
    pb::Ref<IN_MAP_STACK> stack(inMapStackCreate(named("backendA").get(), nullptr));
    EXPECT_FALSE(inMapStackHasPeer(stack.get()));

    Watches made(stack.get());
    const int anchorsBefore = anchorsCompleted.load();
    ASSERT_TRUE(csConfigurationTrySetObjectCstr("backendA", "TEST_MAP_BACKEND_STACK", nullptr, nullptr));
    ASSERT_TRUE(made.configuration.wait());
    EXPECT_TRUE(made.peer.fired());
    pb::Ref<PB_OBJ> first(csConfigurationObjectCstr("backendA"));
    pb::Ref<IN_MAP_OPTIONS> inEffect;
    pb::Ref<IN_MAP_STACK_PEER> peer;
    in___MapStackConfiguration(stack.get(), &inEffect, &peer);
    ASSERT_TRUE(peer);
    EXPECT_EQ(pb::Ref<PB_OBJ>(inMapStackPeerBackend(peer.get())).get(), first.get());
    EXPECT_EQ(anchorsCompleted.load(), anchorsBefore + 1);

    // No setConfig: a new configuration replaces the object, so the peer is made again.
    Watches replaced(stack.get());
    ASSERT_TRUE(csConfigurationTrySetObjectCstr("backendA", "TEST_MAP_BACKEND_STACK",
                                                pb::Ref<PB_STORE>(pbStoreTryDecodeJsonCstr(R"({"x":"1"})", -1, nullptr)).get(), nullptr));
    ASSERT_TRUE(replaced.configuration.wait());
    EXPECT_TRUE(replaced.peer.fired());
    pb::Ref<PB_OBJ> second(csConfigurationObjectCstr("backendA"));
    ASSERT_NE(first.get(), second.get());
    pb::Ref<IN_MAP_STACK_PEER> peer2(inMapStackPeer(stack.get()));
    EXPECT_EQ(pb::Ref<PB_OBJ>(inMapStackPeerBackend(peer2.get())).get(), second.get());

    // New options naming the same object: only the configuration signal.
    Watches same(stack.get());
    inMapStackSetOptions(stack.get(), named("backendA").get());
    ASSERT_TRUE(same.configuration.wait());
    EXPECT_FALSE(same.peer.fired());
    EXPECT_EQ(pb::Ref<IN_MAP_STACK_PEER>(inMapStackPeer(stack.get())).get(), peer2.get());

    // The object goes: no peer.
    Watches gone(stack.get());
    ASSERT_TRUE(csConfigurationDelObjectCstr("backendA"));
    ASSERT_TRUE(gone.peer.wait());
    EXPECT_FALSE(inMapStackHasPeer(stack.get()));
    inMapStackPeerDelSignalable(stack.get(), gone.peer.signalable.get());
}

TEST_F(InMapStack, PeerForwardsToTheBackend)
{
    pb::Ref<PB_OBJ> object(makeObject(&testSortBackendStack));
    pb::Ref<IN_MAP_STACK_PEER> peer(in___MapStackBackendTryCreatePeer(object.get()));
    ASSERT_TRUE(peer);
    // Only passed through, never used as a peer here.
    auto *channelPeer = reinterpret_cast<IN_UDP_CHANNEL_PEER *>(object.get());
    EXPECT_EQ(inMapStackPeerTryWrapUdpChannelPeer(peer.get(), channelPeer, nullptr), channelPeer);
    EXPECT_EQ(lastWrappedBackend, object.get());
    EXPECT_EQ(inMapStackPeerTryWrapTcpChannelPeer(peer.get(), reinterpret_cast<IN_TCP_CHANNEL_PEER *>(object.get()), nullptr), nullptr);
    pb::Ref<PB_OBJ> other(makeObject(&testSortUnbacked));
    EXPECT_FALSE(pb::Ref<IN_MAP_STACK_PEER>(in___MapStackBackendTryCreatePeer(other.get())));
    // Once the registration goes, the sort has no backend.
    registration.reset();
    EXPECT_FALSE(pb::Ref<IN_MAP_STACK_PEER>(in___MapStackBackendTryCreatePeer(object.get())));
}

TEST(InMapOptions, StoreForms)
{
    pb::Ref<IN_MAP_OPTIONS> o = named("staticA");
    pb::Ref<PB_STORE> s(inMapOptionsStore(o.get()));
    EXPECT_EQ(take(pbStoreEncodeJson(s.get(), PB_FALSE)), R"({"backendStackName":"staticA"})");
    EXPECT_EQ(take(inMapOptionsBackendStackName(pb::Ref<IN_MAP_OPTIONS>(inMapOptionsRestore(s.get())).get())), "staticA");
    pb::Ref<IN_MAP_OPTIONS> objectOnly(inMapOptionsCreate());
    pb::Ref<PB_STORE> anything(pbStoreCreate());
    inMapOptionsSetBackendStack(&objectOnly, reinterpret_cast<PB_OBJ *>(anything.get()));
    EXPECT_EQ(take(pbStoreEncodeJson(pb::Ref<PB_STORE>(inMapOptionsStore(objectOnly.get())).get(), PB_FALSE)), "{}");
    pb::Ref<IN_MAP_OPTIONS> bad(inMapOptionsRestore(pb::Ref<PB_STORE>(pbStoreTryDecodeJsonCstr(R"({"backendStackName":"no name!"})", -1, nullptr)).get()));
    EXPECT_FALSE(inMapOptionsHasBackendStackName(bad.get()));
    // Copy on write.
    pb::Ref<IN_MAP_OPTIONS> shared = o;
    inMapOptionsDelBackendStackName(&shared);
    EXPECT_TRUE(inMapOptionsHasBackendStackName(o.get()));
}

} // namespace
