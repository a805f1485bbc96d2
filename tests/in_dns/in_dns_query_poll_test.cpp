// Blocking calls once quick lookups have made them poll for the end instead of blocking at once:
// each result comes back with the lookup's trace complete, and time-outs and aborts still hold.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "in/dns/in_dns_query.h"
#include "in_dns_test_util.hpp"
#include "pb/pb_timestamp.h"
#include "support/dns_rig.hpp"
#include "support/netns_rig.hpp"
#include "tr/tr_anchor.h"

namespace {

using namespace dnstest;
using Clock = std::chrono::steady_clock;

class QueryPoll : public ::testing::Test {
protected:
    void SetUp() override
    {
        RIG_REQUIRE_NETNS();
        rig_ = std::make_unique<rig::DnsRig>();
        ASSERT_TRUE(rig_->ok());
    }
    static pb::Ref<IN_STACK> stack(PB_INT maxBlock)
    {
        pb::Ref<IN_OPTIONS> options(inOptionsCreate());
        pb::Ref<IN_DNS_OPTIONS> dns(inDnsOptionsCreate());
        inDnsOptionsSetMaxBlockDuration(&dns, maxBlock);
        inOptionsSetDnsOptions(&options, dns.get());
        return pb::Ref<IN_STACK>(inStackCreate(options.get(), nullptr));
    }
    std::unique_ptr<rig::DnsRig> rig_;
};

std::string property(PB_INT id, const char *name) { return text(pb::Ref<PB_STRING>(trMemoryStreamPropertyCstr(id, name, -1)).get()); }

TEST_F(QueryPoll, ResultsCarryTheirTraceAndTimeOutsAndAbortsHold)
{
    auto s = stack(60000);
    // Quick lookups of distinct names (the rig answers every name under bench.test): after the
    // first few the calls poll. Each returns only once the query's trace holds the outcome.
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        pb::Ref<TR_STREAM> parent(trStreamCreateCstr("test", -1));
        pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(parent.get(), 20));
        const std::string name = "poll" + std::to_string(i) + ".bench.test";
        pb::Ref<IN_ADDRESS> a(inDnsQueryAddressForDomainName(s.get(), str(name).get(), nullptr, anchor.get()));
        ASSERT_TRUE(a);
        EXPECT_EQ(textOf(a.get()), "198.51.100.200");
        ASSERT_EQ(trMemoryStreamChildrenLength(trMemoryStreamId(parent.get())), 1);
        const PB_INT imp = trMemoryStreamChildAt(trMemoryStreamId(parent.get()), 0);
        EXPECT_NE(property(imp, "inDnsAddresses").find("198.51.100.200"), std::string::npos);
        EXPECT_EQ(property(imp, "inDnsError"), "false");
        EXPECT_NE(lookupTrace(parent.get()).find("result: "), std::string::npos) << lookupTrace(parent.get());
    }

    // A lookup slower than the poll: the block duration still ends the wait, and the lookup goes on.
    auto brief = stack(100);
    auto start = Clock::now();
    EXPECT_FALSE(pb::Ref<IN_ADDRESS>(inDnsQueryAddressForDomainName(brief.get(), str("delay900-p.fault.test").get(), nullptr, nullptr)));
    EXPECT_GE(msSince(start), 95);
    EXPECT_LT(msSince(start), 800);
    // No block duration at all: back at once.
    auto none = stack(0);
    start = Clock::now();
    EXPECT_FALSE(pb::Ref<IN_ADDRESS>(inDnsQueryAddressForDomainName(none.get(), str("delay900-z.fault.test").get(), nullptr, nullptr)));
    EXPECT_LT(msSince(start), 100);

    // An abort asserted before the call and one asserted while it waits.
    pb::Ref<PB_SIGNAL> early(pbSignalCreate());
    pbSignalAssert(early.get());
    start = Clock::now();
    pb::Ref<PB_VECTOR> v(inDnsQueryAddressesVectorForDomainName(s.get(), str("delay900-e.fault.test").get(), early.get(), nullptr));
    EXPECT_EQ(pbVectorLength(v.get()), 0);
    EXPECT_LT(msSince(start), 100);
    pb::Ref<PB_SIGNAL> late(pbSignalCreate());
    std::thread aborter([&] {
        pbSleepTimed(100);
        pbSignalAssert(late.get());
    });
    start = Clock::now();
    v = pb::Ref<PB_VECTOR>(inDnsQueryAddressesVectorForDomainName(s.get(), str("delay900-l.fault.test").get(), late.get(), nullptr));
    aborter.join();
    EXPECT_EQ(pbVectorLength(v.get()), 0);
    EXPECT_GE(msSince(start), 95);
    EXPECT_LT(msSince(start), 800);
    // The aborted lookups went on: their results are there for the next caller.
    v = pb::Ref<PB_VECTOR>(inDnsQueryAddressesVectorForDomainName(s.get(), str("delay900-l.fault.test").get(), nullptr, nullptr));
    EXPECT_EQ(texts(v.get()), std::vector<std::string>{"203.0.113.1"});
    v = pb::Ref<PB_VECTOR>(inDnsQueryAddressesVectorForDomainName(s.get(), str("delay900-e.fault.test").get(), nullptr, nullptr));
    EXPECT_EQ(texts(v.get()), std::vector<std::string>{"203.0.113.1"});
}

} // namespace
