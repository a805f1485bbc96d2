// NW stacks on a veth in a namespace of the test's own: apply under a condition, revert when it turns
// false, when the options change and when the stack goes; the retry sequence; options store forms.
#include <gtest/gtest.h>

#include <chrono>

#include "cs/cs_condition.h"
#include "in/nw/in_nw_stack.h"
#include "in_nw_test_support.hpp"
#include "tr/tr_memory.h"

namespace {

using namespace nwtest;

pb::Ref<IN_NW_OPTIONS> options(const char *dev, const char *address, const char *network, bool status,
                               CS_CONDITION *condition = nullptr)
{
    pb::Ref<IN_NW_OPTIONS> o(inNwOptionsCreate());
    if (dev)
        inNwOptionsSetInterfaceIdentifier(&o, str(dev).get());
    if (address)
        inNwOptionsSetLayer3UnicastAddress(&o, addr(address).get());
    if (network)
        inNwOptionsSetLayer3Network(&o, pb::Ref<IN_NETWORK>(inNetworkTryCreateFromString(str(network).get())).get());
    inNwOptionsSetStatus(&o, status ? PB_TRUE : PB_FALSE);
    if (condition)
        inNwOptionsSetCsCondition(&o, condition);
    return o;
}

bool linkUp(const char *dev)
{
    pb::Ref<IN_NW_INTERFACE_STATE> s = stateOf(dev);
    return s && inNwInterfaceStateStatus(s.get()) == IN_NW_INTERFACE_STATUS_UP;
}

void makeVeth()
{
    rig::addNamespace("peer");
    rig::must("ip link add vA type veth peer name vB netns peer");
    rig::must("ip -n peer link set vB up");
    in___NwInterfacesPollNow();
}

TEST(InNwOptions, StoreAndRestore)
{
    pb::Ref<IN_NW_OPTIONS> o = options("vA", "198.51.100.50", "198.51.100.0/24", true);
    inNwOptionsSetCsConditionName(&o, str("linkWanted").get());
    pb::Ref<PB_STORE> store(inNwOptionsStore(o.get()));
    EXPECT_EQ(text(pb::Ref<PB_STRING>(pbObjToString(store.get())).get()),
              R"({"interfaceIdentifier":"vA","csConditionName":"linkWanted","status":"true",)"
              R"("layer3UnicastAddress":"198.51.100.50","layer3Network":"198.51.100.0/24"})");
    pb::Ref<IN_NW_OPTIONS> back(inNwOptionsRestore(store.get()));
    EXPECT_TRUE(inNwOptionsEquals(o.get(), back.get()));

    // Unusable values are skipped: an empty identifier, a bad record name, a non-unicast address.
    for (const char *address : {"224.1.1.1", "0.0.0.0", "ff02::1", "nonsense"}) {
        pb::Ref<PB_STORE> s(pbStoreTryDecodeJsonCstr(
            (std::string(R"({"interfaceIdentifier":"","csConditionName":"no such name!","status":"maybe",)") +
             R"("layer3UnicastAddress":")" + address + R"(","layer3Network":"x"})")
                .c_str(),
            -1, nullptr));
        ASSERT_TRUE(s);
        pb::Ref<IN_NW_OPTIONS> r(inNwOptionsRestore(s.get()));
        EXPECT_FALSE(inNwOptionsHasInterfaceIdentifier(r.get()));
        EXPECT_FALSE(inNwOptionsHasCsConditionName(r.get()));
        EXPECT_FALSE(inNwOptionsStatus(r.get()));
        EXPECT_FALSE(inNwOptionsHasLayer3UnicastAddress(r.get())) << address;
        EXPECT_FALSE(inNwOptionsHasLayer3Network(r.get()));
    }
}

TEST(InNwStack, AppliesWhileTheConditionHoldsAndRevertsWhenItStops)
{
    RIG_REQUIRE_NETNS();
    makeVeth();
    ASSERT_FALSE(linkUp("vA"));
    pb::Ref<CS_CONDITION> condition(csConditionCreate(PB_TRUE));
    pb::Ref<IN_NW_STACK> stack(inNwStackCreate(options("vA", "198.51.100.50", "198.51.100.0/24", true, condition.get()).get(), nullptr));
    // The first run is done on creation.
    EXPECT_TRUE(kernelHas("vA", "198.51.100.50/24"));
    EXPECT_TRUE(waitFor([] { return linkUp("vA"); }));
    pb::Ref<IN_NW_STACK_STATE> state(inNwStackState(stack.get()));
    EXPECT_TRUE(inNwStackStateHasInterface(state.get()));

    csConditionSetValue(condition.get(), PB_FALSE);
    EXPECT_TRUE(waitFor([] { return !kernelHas("vA", "198.51.100.50/24") && !linkUp("vA"); }));
    csConditionSetValue(condition.get(), PB_TRUE);
    EXPECT_TRUE(waitFor([] { return kernelHas("vA", "198.51.100.50/24") && linkUp("vA"); }));

    // New options: the old address goes, the new one comes; IPv6 with its /64 is deleted again.
    inNwStackSetOptions(stack.get(), options("vA", "2001:db8::50", "2001:db8::/64", true, condition.get()).get());
    EXPECT_TRUE(waitFor([] { return kernelHas("vA", "2001:db8::50/64") && !kernelHas("vA", "198.51.100.50/24"); }));
    stack.reset();
    EXPECT_TRUE(waitFor([] { return !kernelHas("vA", "2001:db8::50/64") && !linkUp("vA"); }));
}

TEST(InNwStack, OptionsWithoutInterfaceTouchNothingAndReleaseRightAfterCreate)
{
    RIG_REQUIRE_NETNS();
    makeVeth();
    pb::Ref<IN_NW_STACK> none(inNwStackCreate(options(nullptr, "198.51.100.51", nullptr, true).get(), nullptr));
    pb::Ref<IN_NW_STACK_STATE> state(inNwStackState(none.get()));
    EXPECT_FALSE(inNwStackStateHasInterface(state.get()));
    EXPECT_FALSE(kernelHas("vA", "198.51.100.51/32"));
    {
        pb::Ref<IN_NW_STACK> brief(inNwStackCreate(options("vA", "198.51.100.52", nullptr, false).get(), nullptr));
    }
    EXPECT_TRUE(waitFor([] { return !kernelHas("vA", "198.51.100.52/32"); }));
}

TEST(InNwStack, AFailingApplyIsRetriedWithADoublingPause)
{
    RIG_REQUIRE_NETNS();
    makeVeth();
    // A stored network that does not hold the address is refused on every try, never aborts.
    pb::Ref<PB_STORE> stored(pbStoreTryDecodeJsonCstr(
        R"({"interfaceIdentifier":"vA","status":"false","layer3UnicastAddress":"198.51.100.53","layer3Network":"203.0.113.0/24"})",
        -1, nullptr));
    pb::Ref<IN_NW_OPTIONS> bad(inNwOptionsRestore(stored.get()));
    const auto start = std::chrono::steady_clock::now();
    pb::Ref<IN_NW_STACK> stack(inNwStackCreate(bad.get(), nullptr));
    const PB_INT id = trMemoryFindStreamCstr("IN_NW_STACK", -1);
    ASSERT_GT(id, 0);
    auto has = [id](const char *fragment) { return trMemoryStreamHasTextCstr(id, fragment, -1); };
    const auto deadline = start + std::chrono::seconds(5);
    while (!has("starting timer (400 ms)") && std::chrono::steady_clock::now() < deadline)
        pbBarrierPassTimed(pb::Ref<PB_BARRIER>(pbBarrierCreate(PB_TRUE)).get(), 10);
    ASSERT_TRUE(has("starting timer (100 ms)"));
    ASSERT_TRUE(has("starting timer (200 ms)"));
    ASSERT_TRUE(has("starting timer (400 ms)"));
    // Two pauses (100 + 200 ms) lie before the third try.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_TRUE(trMemoryStreamNotable(id));
    EXPECT_FALSE(kernelHas("vA", "198.51.100.53/32"));
    // New options start the sequence again and apply.
    inNwStackSetOptions(stack.get(), options("vA", "198.51.100.53", "198.51.100.0/24", false).get());
    EXPECT_TRUE(waitFor([] { return kernelHas("vA", "198.51.100.53/24"); }));
    EXPECT_TRUE(waitFor([id] { return !trMemoryStreamNotable(id); }));
}

TEST(InNwStack, TwoStacksInOneSubnet)
{
    RIG_REQUIRE_NETNS();
    makeVeth();
    rig::must("ip link set vA up");
    pb::Ref<CS_CONDITION> first(csConditionCreate(PB_TRUE));
    pb::Ref<IN_NW_STACK> a(inNwStackCreate(options("vA", "198.51.100.60", "198.51.100.0/24", false, first.get()).get(), nullptr));
    pb::Ref<IN_NW_STACK> b(inNwStackCreate(options("vA", "198.51.100.61", "198.51.100.0/24", false).get(), nullptr));
    ASSERT_TRUE(waitFor([] { return kernelHas("vA", "198.51.100.60/24") && kernelHas("vA", "198.51.100.61/24"); }));
    // Deleting the primary address takes the secondary of the same subnet with it; the second stack
    // sees its address gone from the interface and adds it again.
    csConditionSetValue(first.get(), PB_FALSE);
    EXPECT_TRUE(waitFor([] { return !kernelHas("vA", "198.51.100.60/24") && kernelHas("vA", "198.51.100.61/24"); }));
}

} // namespace
