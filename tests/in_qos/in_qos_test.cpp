// QoS options (the defaults table, explicit markings against the class, store forms) and QoS stacks
// (the configuration signal fires only on a real change, also through the configuration system).
#include <gtest/gtest.h>

#include <string>

#include "cs/cs_configuration.h"
#include "cs/cs_sort_backend.h"
#include "in/qos/in_qos_stack.h"
#include "pb/pb_barrier.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_store.h"
#include "../in/base/in_values_support.hpp"

namespace {

using invalues::str;
using invalues::take;
using invalues::text;

pb::Ref<PB_STORE> json(const char *text)
{
    pb::Ref<PB_STORE> s(pbStoreTryDecodeJsonCstr(text, -1, nullptr));
    EXPECT_TRUE(s) << text;
    return s;
}

std::string jsonOf(PB_STORE *s) { return take(pbStoreEncodeJson(s, PB_FALSE)); }

TEST(InQosOptions, EachClassGivesItsMarkings)
{
    struct Row {
        PB_INT defaults, tos, pcp, trafficType;
        const char *name;
    };
    const Row rows[] = {
        {IN_QOS_DEFAULTS_NONE, 0x00, IN_QOS_LAYER2_PCP_BEST_EFFORT, IN_QOS_WINDOWS_TRAFFIC_TYPE_BEST_EFFORT, "IN_QOS_DEFAULTS_NONE"},
        {IN_QOS_DEFAULTS_IPC, 0xA0, IN_QOS_LAYER2_PCP_EXCELLENT_EFFORT, IN_QOS_WINDOWS_TRAFFIC_TYPE_EXCELLENT_EFFORT, "IN_QOS_DEFAULTS_IPC"},
        {IN_QOS_DEFAULTS_VOICE, 0xB8, IN_QOS_LAYER2_PCP_VOICE, IN_QOS_WINDOWS_TRAFFIC_TYPE_VOICE, "IN_QOS_DEFAULTS_VOICE"},
        {IN_QOS_DEFAULTS_SIGNALING, 0xA0, IN_QOS_LAYER2_PCP_EXCELLENT_EFFORT, IN_QOS_WINDOWS_TRAFFIC_TYPE_EXCELLENT_EFFORT, "IN_QOS_DEFAULTS_SIGNALING"},
    };
    for (const Row &r : rows) {
        pb::Ref<IN_QOS_OPTIONS> o(inQosOptionsCreate());
        inQosOptionsSetDefaults(&o, r.defaults);
        EXPECT_EQ(inQosOptionsLayer3Tos(o.get()), r.tos) << r.name;
        EXPECT_EQ(inQosOptionsLayer2Pcp(o.get()), r.pcp) << r.name;
        EXPECT_EQ(inQosOptionsWindowsTrafficType(o.get()), r.trafficType) << r.name;
        EXPECT_TRUE(inQosOptionsLayer3TosDefault(o.get()) && inQosOptionsLayer2PcpDefault(o.get()) &&
                    inQosOptionsWindowsTrafficTypeDefault(o.get()));
        EXPECT_EQ(take(inQosDefaultsToString(r.defaults)), r.name);
        EXPECT_EQ(inQosDefaultsFromString(str(r.name).get()), r.defaults);
        // A store of the class alone restores the same markings.
        pb::Ref<IN_QOS_OPTIONS> back(inQosOptionsRestore(pb::Ref<PB_STORE>(inQosOptionsStore(o.get(), PB_FALSE)).get()));
        EXPECT_TRUE(inQosOptionsEquals(o.get(), back.get())) << r.name;
    }
    EXPECT_EQ(take(inQosLayer2PcpToString(IN_QOS_LAYER2_PCP_NETWORK_CONTROL)), "IN_QOS_LAYER2_PCP_NETWORK_CONTROL");
    EXPECT_EQ(take(inQosWindowsTrafficTypeToString(IN_QOS_WINDOWS_TRAFFIC_TYPE_CONTROL)), "IN_QOS_WINDOWS_TRAFFIC_TYPE_CONTROL");
    EXPECT_EQ(inQosLayer2PcpFromString(str("IN_QOS_LAYER2_PCP_VIDEO").get()), IN_QOS_LAYER2_PCP_VIDEO);
    EXPECT_EQ(inQosWindowsTrafficTypeFromString(str("IN_QOS_WINDOWS_TRAFFIC_TYPE_AUDIO_VIDEO").get()),
              IN_QOS_WINDOWS_TRAFFIC_TYPE_AUDIO_VIDEO);
    EXPECT_EQ(inQosDefaultsFromString(str("IN_QOS_DEFAULTS_VIDEO").get()), -1);
}

TEST(InQosOptions, ExplicitMarkingsStayWhenTheClassChanges)
{
    pb::Ref<IN_QOS_OPTIONS> o(inQosOptionsCreate());
    inQosOptionsSetDefaults(&o, IN_QOS_DEFAULTS_VOICE);
    inQosOptionsSetLayer3Tos(&o, 0x28);
    inQosOptionsSetDefaults(&o, IN_QOS_DEFAULTS_IPC);
    EXPECT_EQ(inQosOptionsLayer3Tos(o.get()), 0x28);
    EXPECT_FALSE(inQosOptionsLayer3TosDefault(o.get()));
    EXPECT_EQ(inQosOptionsLayer2Pcp(o.get()), IN_QOS_LAYER2_PCP_EXCELLENT_EFFORT);

    inQosOptionsSetLayer2Pcp(&o, IN_QOS_LAYER2_PCP_VIDEO);
    inQosOptionsSetWindowsTrafficType(&o, IN_QOS_WINDOWS_TRAFFIC_TYPE_BACKGROUND);
    inQosOptionsSetDefaults(&o, IN_QOS_DEFAULTS_NONE);
    EXPECT_EQ(inQosOptionsLayer2Pcp(o.get()), IN_QOS_LAYER2_PCP_VIDEO);
    EXPECT_EQ(inQosOptionsWindowsTrafficType(o.get()), IN_QOS_WINDOWS_TRAFFIC_TYPE_BACKGROUND);

    // Back to default takes the current class's value.
    inQosOptionsSetDefaults(&o, IN_QOS_DEFAULTS_VOICE);
    inQosOptionsSetLayer3TosDefault(&o);
    inQosOptionsSetLayer2PcpDefault(&o);
    inQosOptionsSetWindowsTrafficTypeDefault(&o);
    EXPECT_EQ(inQosOptionsLayer3Tos(o.get()), 0xB8);
    EXPECT_EQ(inQosOptionsLayer2Pcp(o.get()), IN_QOS_LAYER2_PCP_VOICE);
    EXPECT_EQ(inQosOptionsWindowsTrafficType(o.get()), IN_QOS_WINDOWS_TRAFFIC_TYPE_VOICE);

    // Only the low byte of a TOS value is kept; an explicit value equal to the class's still differs
    // from the default in comparison and store.
    inQosOptionsSetLayer3Tos(&o, 0x1B8);
    EXPECT_EQ(inQosOptionsLayer3Tos(o.get()), 0xB8);
    pb::Ref<IN_QOS_OPTIONS> plain(inQosOptionsCreate());
    inQosOptionsSetDefaults(&plain, IN_QOS_DEFAULTS_VOICE);
    EXPECT_FALSE(inQosOptionsEquals(o.get(), plain.get()));

    // Copy on write: the other holder keeps its view.
    pb::Ref<IN_QOS_OPTIONS> shared = plain;
    inQosOptionsSetLayer2Pcp(&shared, IN_QOS_LAYER2_PCP_BACKGROUND);
    EXPECT_EQ(inQosOptionsLayer2Pcp(plain.get()), IN_QOS_LAYER2_PCP_VOICE);
}

TEST(InQosOptions, StoreForms)
{
    pb::Ref<IN_QOS_OPTIONS> o(inQosOptionsCreate());
    EXPECT_EQ(jsonOf(pb::Ref<PB_STORE>(inQosOptionsStore(o.get(), PB_FALSE)).get()), R"({"defaults":"IN_QOS_DEFAULTS_NONE"})");
    EXPECT_EQ(jsonOf(pb::Ref<PB_STORE>(inQosOptionsStore(o.get(), PB_TRUE)).get()),
              R"({"defaults":"IN_QOS_DEFAULTS_NONE","layer3Tos":"0x00","layer2Pcp":"IN_QOS_LAYER2_PCP_BEST_EFFORT",)"
              R"("windowsTrafficType":"IN_QOS_WINDOWS_TRAFFIC_TYPE_BEST_EFFORT"})");

    inQosOptionsSetDefaults(&o, IN_QOS_DEFAULTS_SIGNALING);
    inQosOptionsSetLayer3Tos(&o, 0x28);
    pb::Ref<PB_STORE> s(inQosOptionsStore(o.get(), PB_FALSE));
    EXPECT_EQ(jsonOf(s.get()), R"({"defaults":"IN_QOS_DEFAULTS_SIGNALING","layer3Tos":"0x28"})");
    pb::Ref<IN_QOS_OPTIONS> back(inQosOptionsRestore(s.get()));
    EXPECT_TRUE(inQosOptionsEquals(o.get(), back.get()));

    // Every TOS byte survives the hexadecimal text.
    for (PB_INT tos = 0; tos < 256; ++tos) {
        inQosOptionsSetLayer3Tos(&o, tos);
        pb::Ref<IN_QOS_OPTIONS> r(inQosOptionsRestore(pb::Ref<PB_STORE>(inQosOptionsStore(o.get(), PB_FALSE)).get()));
        ASSERT_EQ(inQosOptionsLayer3Tos(r.get()), tos);
        ASSERT_FALSE(inQosOptionsLayer3TosDefault(r.get()));
    }

    // Unusable values are ignored, the rest is taken.
    pb::Ref<IN_QOS_OPTIONS> r(inQosOptionsRestore(
        json(R"({"defaults":"IN_QOS_DEFAULTS_VOICE","layer3Tos":"300","layer2Pcp":"IN_QOS_LAYER2_PCP_LOUD",)"
             R"("windowsTrafficType":"IN_QOS_WINDOWS_TRAFFIC_TYPE_CONTROL"})").get()));
    EXPECT_EQ(inQosOptionsLayer3Tos(r.get()), 0xB8);
    EXPECT_TRUE(inQosOptionsLayer3TosDefault(r.get()));
    EXPECT_EQ(inQosOptionsLayer2Pcp(r.get()), IN_QOS_LAYER2_PCP_VOICE);
    EXPECT_TRUE(inQosOptionsLayer2PcpDefault(r.get()));
    EXPECT_EQ(inQosOptionsWindowsTrafficType(r.get()), IN_QOS_WINDOWS_TRAFFIC_TYPE_CONTROL);
    pb::Ref<IN_QOS_OPTIONS> junk(inQosOptionsRestore(json(R"({"defaults":"loud","layer3Tos":"-1"})").get()));
    EXPECT_TRUE(inQosOptionsEquals(junk.get(), pb::Ref<IN_QOS_OPTIONS>(inQosOptionsCreate()).get()));
}

// A blocked barrier that a signal opens; the signal is asserted on the setter's thread, so it is
// open (or not) as soon as the setter returns.
struct Watch {
    pb::Ref<PB_BARRIER> barrier{pbBarrierCreate(PB_TRUE)};
    pb::Ref<PB_SIGNALABLE> signalable{pbSignalableCreateWithBarrier(barrier.get())};
    bool fired() const { return !pbBarrierBlocked(barrier.get()); }
};

TEST(InQosStack, SignalsOnlyRealChanges)
{
    pb::Ref<IN_QOS_OPTIONS> voice(inQosOptionsCreate());
    inQosOptionsSetDefaults(&voice, IN_QOS_DEFAULTS_VOICE);
    pb::Ref<IN_QOS_STACK> stack(inQosStackCreate(voice.get(), nullptr));

    Watch same;
    in___QosStackConfigurationAddSignalable(stack.get(), same.signalable.get());
    pb::Ref<IN_QOS_OPTIONS> equal(inQosOptionsCreateFrom(voice.get()));
    inQosStackSetOptions(stack.get(), equal.get());
    EXPECT_FALSE(same.fired());
    // The object is replaced all the same.
    EXPECT_EQ(pb::Ref<IN_QOS_OPTIONS>(inQosStackOptions(stack.get())).get(), equal.get());

    pb::Ref<IN_QOS_OPTIONS> changed(inQosOptionsCreateFrom(voice.get()));
    inQosOptionsSetLayer2Pcp(&changed, IN_QOS_LAYER2_PCP_VIDEO);
    inQosStackSetOptions(stack.get(), changed.get());
    EXPECT_TRUE(same.fired());

    // One-shot: a watcher registered after the change waits for the next one.
    Watch next;
    in___QosStackConfigurationAddSignalable(stack.get(), next.signalable.get());
    inQosStackSetOptions(stack.get(), changed.get());
    EXPECT_FALSE(next.fired());
    pb::Ref<IN_QOS_OPTIONS> read;
    in___QosStackConfiguration(stack.get(), &read);
    EXPECT_EQ(inQosOptionsLayer2Pcp(read.get()), IN_QOS_LAYER2_PCP_VIDEO);
    in___QosStackConfigurationDelSignalable(stack.get(), next.signalable.get());
}

TEST(InQosStack, ThroughTheConfigurationSystem)
{
    PB_STRING *error = nullptr;
    ASSERT_TRUE(csConfigurationTrySetObjectCstr("qosVoice", "IN_QOS_STACK",
                                                json(R"({"defaults":"IN_QOS_DEFAULTS_VOICE","layer3Tos":"0x2e"})").get(), &error))
        << text(error);
    pb::Ref<IN_QOS_STACK> stack(inQosStackFrom(csConfigurationObjectCstr("qosVoice")));
    ASSERT_TRUE(stack);
    EXPECT_EQ(jsonOf(pb::Ref<PB_STORE>(csConfigurationObjectConfig(str("qosVoice").get(), 0)).get()),
              R"({"defaults":"IN_QOS_DEFAULTS_VOICE","layer3Tos":"0x2e"})");
    EXPECT_EQ(jsonOf(pb::Ref<PB_STORE>(csConfigurationObjectConfig(str("qosVoice").get(), CS_CONFIG_FLAG_STORE_DEFAULTS)).get()),
              R"({"defaults":"IN_QOS_DEFAULTS_VOICE","layer3Tos":"0x2e","layer2Pcp":"IN_QOS_LAYER2_PCP_VOICE",)"
              R"("windowsTrafficType":"IN_QOS_WINDOWS_TRAFFIC_TYPE_VOICE"})");

    Watch w;
    in___QosStackConfigurationAddSignalable(stack.get(), w.signalable.get());
    ASSERT_TRUE(csConfigurationTrySetObjectCstr("qosVoice", "IN_QOS_STACK",
                                                json(R"({"defaults":"IN_QOS_DEFAULTS_VOICE","layer3Tos":"46"})").get(), nullptr));
    EXPECT_FALSE(w.fired());
    ASSERT_TRUE(csConfigurationTrySetObjectCstr("qosVoice", "IN_QOS_STACK", json(R"({"defaults":"IN_QOS_DEFAULTS_IPC"})").get(), nullptr));
    EXPECT_TRUE(w.fired());
    // The same live object was reconfigured.
    EXPECT_EQ(pb::Ref<PB_OBJ>(csConfigurationObjectCstr("qosVoice")).get(), inQosStackObj(stack.get()));
    pb::Ref<IN_QOS_OPTIONS> now(inQosStackOptions(stack.get()));
    EXPECT_EQ(inQosOptionsLayer3Tos(now.get()), 0xA0);
    EXPECT_TRUE(csConfigurationDelObjectCstr("qosVoice"));
}

} // namespace
