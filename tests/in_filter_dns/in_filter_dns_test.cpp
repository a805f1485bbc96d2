// Filters whose entries go through DNS, against the rig: address entries of both families, SRV
// services whose targets resolve, a slow answer during which the old set decides, failing entries
// noted by name while the rest is built, and a short rebuild interval that follows a changed record.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../in_dns/in_dns_test_util.hpp"
#include "in/filter/in_filter.h"
#include "pb/pb_boxed_int.h"
#include "support/dns_rig.hpp"
#include "support/netns_rig.hpp"
#include "tr/tr_anchor.h"

namespace {

using namespace dnstest;
using Clock = std::chrono::steady_clock;

struct Entry {
    const char *host;
    PB_INT flags;
    PB_INT version = -1;      // -1: none
    PB_INT bits = -1;         // -1: none
    const char *prefix = nullptr; // an SRV prefix
};

pb::Ref<IN_FILTER_OPTIONS> options(IN_STACK *stack, std::initializer_list<Entry> entries)
{
    pb::Ref<IN_FILTER_OPTIONS> o(inFilterOptionsCreate());
    inFilterOptionsSetStack(&o, stack);
    for (const Entry &e : entries) {
        pb::Ref<IN_FILTER_ENTRY> entry(inFilterEntryCreate(str(e.host).get()));
        inFilterEntrySetFlags(&entry, e.flags);
        if (e.version >= 0)
            inFilterEntrySetAddressVersion(&entry, e.version);
        if (e.bits >= 0)
            inFilterEntrySetAddressMatchingBits(&entry, e.bits);
        if (e.prefix)
            inFilterEntryAppendDnsSrvPrefix(&entry, str(e.prefix).get());
        inFilterOptionsAppendEntry(&o, entry.get());
    }
    return o;
}

// The set in force as sorted "ADDRESS/BITS" texts.
std::vector<std::string> addressSet(IN_FILTER *f)
{
    pb::Ref<PB_VECTOR> addresses, bits;
    in___FilterAddressSet(f, &addresses, &bits);
    std::vector<std::string> r;
    for (PB_INT i = 0; i < pbVectorLength(addresses.get()); ++i)
        r.push_back(textOf(pbVectorPeekAt(addresses.get(), i)) + "/" +
                    std::to_string(pbBoxedIntValue(pbBoxedIntFrom(pbVectorPeekAt(bits.get(), i)))));
    std::sort(r.begin(), r.end());
    return r;
}

// Waits until at least n rebuilds have completed; registers before looking, so none is missed.
bool waitRebuilds(IN_FILTER *f, PB_INT n, int ms = 8000)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
        pb::Ref<PB_SIGNALABLE> signalable(pbSignalableCreateWithBarrier(barrier.get()));
        in___FilterRebuildAddSignalable(f, signalable.get());
        const bool done = in___FilterRebuildsCompleted(f) >= n;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (!done && left > 0)
            pbBarrierPassTimed(barrier.get(), left);
        in___FilterRebuildDelSignalable(f, signalable.get());
        if (in___FilterRebuildsCompleted(f) >= n)
            return true;
        if (Clock::now() >= deadline)
            return false;
    }
}

void expectDecisions(IN_FILTER *f, const std::vector<std::string> &allowed, const std::vector<std::string> &refused)
{
    for (const auto &a : allowed) {
        EXPECT_TRUE(inFilterCheck(f, addr(a).get())) << a;
        EXPECT_TRUE(in___FilterCheckLiteral(f, addr(a).get())) << a;
    }
    for (const auto &a : refused) {
        EXPECT_FALSE(inFilterCheck(f, addr(a).get())) << a;
        EXPECT_FALSE(in___FilterCheckLiteral(f, addr(a).get())) << a;
    }
}

// A filter whose stream hangs below a stream of the test, so that its trace can be read.
struct Traced {
    pb::Ref<TR_STREAM> root{trStreamCreateCstr("filterTest", -1)};
    pb::Ref<IN_FILTER> filter;
    explicit Traced(IN_FILTER_OPTIONS *o)
    {
        pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(root.get(), 9));
        filter.reset(inFilterCreate(o, anchor.get()));
    }
    PB_INT streamId() const
    {
        const PB_INT id = trMemoryStreamId(root.get());
        return trMemoryStreamChildrenLength(id) > 0 ? trMemoryStreamChildAt(id, 0) : -1;
    }
    std::string texts() const
    {
        pb::Ref<PB_VECTOR> lines(trMemoryStreamTexts(streamId()));
        std::string all;
        for (const auto &l : dnstest::texts(lines.get()))
            all += l + "\n";
        return all;
    }
};

class FilterDns : public ::testing::Test {
protected:
    void SetUp() override
    {
        RIG_REQUIRE_NETNS();
        rig_ = std::make_unique<rig::DnsRig>();
        ASSERT_TRUE(rig_->ok());
    }
    // A default stack; cacheTimeout 0 makes every rebuild ask the server again.
    pb::Ref<IN_STACK> stack(PB_INT cacheTimeout = -1)
    {
        pb::Ref<IN_OPTIONS> o(inOptionsCreate());
        if (cacheTimeout >= 0) {
            pb::Ref<IN_DNS_OPTIONS> dns(inDnsOptionsCreate());
            inDnsOptionsSetCacheTimeout(&dns, cacheTimeout);
            inDnsOptionsSetNegativeCacheTimeout(&dns, cacheTimeout);
            inOptionsSetDnsOptions(&o, dns.get());
        }
        return pb::Ref<IN_STACK>(inStackCreate(o.get(), nullptr));
    }
    std::unique_ptr<rig::DnsRig> rig_;
};

constexpr PB_INT kAddr = IN_FILTER_ENTRY_FLAG_ADDRESS;
constexpr PB_INT kDns = IN_FILTER_ENTRY_FLAG_DNS_QUERY_ADDRESSES;
constexpr PB_INT kSrv = IN_FILTER_ENTRY_FLAG_DNS_QUERY_SRV;

TEST_F(FilterDns, AddressAndSrvEntriesAdmitWhatTheyResolveTo)
{
    auto s = stack();
    struct Case {
        const char *what;
        std::initializer_list<Entry> entries;
        std::vector<std::string> set, allowed, refused;
    };
    const Case cases[] = {
        {"A and AAAA", {{"both.zone.test", kDns}}, {"192.0.2.10/-1", "2001:DB8::10/-1"}, {"192.0.2.10", "2001:db8::10"},
         {"192.0.2.11", "2001:db8::11", "198.51.100.2"}},
        {"through a CNAME", {{"alias.zone.test", kDns}}, {"192.0.2.10/-1", "2001:DB8::10/-1"}, {"192.0.2.10"}, {"192.0.2.9"}},
        {"IPv4 only, widened to /24", {{"both.zone.test", kDns, IN_ADDRESS_VERSION_4, 24}}, {"192.0.2.10/24"},
         {"192.0.2.200", "192.0.2.0"}, {"2001:db8::10", "192.0.3.10"}},
        {"IPv6 only, widened to /64", {{"both.zone.test", kDns, IN_ADDRESS_VERSION_6, 64}}, {"2001:DB8::10/64"},
         {"2001:db8::1234"}, {"192.0.2.10", "2001:db8:0:1::10"}},
        {"the version drops every answer", {{"v6only.zone.test", kDns, IN_ADDRESS_VERSION_4}}, {}, {}, {"2001:db8::20"}},
        {"SRV targets, both families", {{"srv.zone.test", kSrv, -1, -1, "_sip._tcp"}},
         {"192.0.2.10/-1", "2001:DB8::10/-1", "2001:DB8::20/-1"}, {"192.0.2.10", "2001:db8::10", "2001:db8::20"}, {"2001:db8::21"}},
        {"SRV targets, IPv6 only", {{"srv.zone.test", kSrv, IN_ADDRESS_VERSION_6, -1, "_sip._tcp"}},
         {"2001:DB8::10/-1", "2001:DB8::20/-1"}, {"2001:db8::20"}, {"192.0.2.10"}},
        {"literal, DNS and SRV together, duplicates once",
         {{"203.0.113.5", kAddr}, {"both.zone.test", kDns}, {"srv.zone.test", kSrv | kDns, -1, -1, "_sip._tcp"}},
         {"192.0.2.10/-1", "2001:DB8::10/-1", "2001:DB8::20/-1", "203.0.113.5/-1"}, {"203.0.113.5", "2001:db8::20"}, {"203.0.113.6"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        pb::Ref<IN_FILTER> f(inFilterCreate(options(s.get(), c.entries).get(), nullptr));
        ASSERT_TRUE(waitRebuilds(f.get(), 1));
        EXPECT_EQ(addressSet(f.get()), c.set);
        expectDecisions(f.get(), c.allowed, c.refused);
    }
}

TEST_F(FilterDns, OldSetDecidesWhileASlowAnswerIsPending)
{
    auto s = stack();
    pb::Ref<IN_FILTER> f(inFilterCreate(options(s.get(), {{"192.0.2.1", kAddr}}).get(), nullptr));
    ASSERT_EQ(in___FilterRebuildsCompleted(f.get()), 1);
    const PB_INT rebuildsBefore = trMemoryCountStreamsCstr("in___FilterImpRebuild()", -1);

    // The fault server answers this name after 700 ms (below the resolver's 1 s time-out).
    inFilterSetOptions(f.get(), options(s.get(), {{"delay700-slow.fault.test", kDns}}).get());
    const auto start = Clock::now();
    // Bounded wait for the new rebuild to have begun (its stream exists), so the checks below run
    // while its query is pending rather than before the process ran.
    while (trMemoryCountStreamsCstr("in___FilterImpRebuild()", -1) == rebuildsBefore && msSince(start) < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(trMemoryCountStreamsCstr("in___FilterImpRebuild()", -1), rebuildsBefore);
    expectDecisions(f.get(), {"192.0.2.1"}, {"203.0.113.1"});
    EXPECT_EQ(in___FilterRebuildsCompleted(f.get()), 1) << "the slow answer came before the checks";

    ASSERT_TRUE(waitRebuilds(f.get(), 2));
    EXPECT_GE(msSince(start), 600);
    expectDecisions(f.get(), {"203.0.113.1"}, {"192.0.2.1"});
    EXPECT_EQ(addressSet(f.get()), std::vector<std::string>{"203.0.113.1/-1"});
}

TEST_F(FilterDns, FailingEntriesAreNotedByNameAndTheRestIsBuilt)
{
    auto s = stack();
    Traced t(options(s.get(), {{"servfail.fault.test", kDns},
                               {"nx.zone.test", kDns},
                               {"nx.zone.test", kSrv, -1, -1, "_sip._udp"},
                               {"both.zone.test", kDns},
                               {"192.0.2.1", kAddr}})
                 .get());
    ASSERT_TRUE(waitRebuilds(t.filter.get(), 1));
    EXPECT_EQ(addressSet(t.filter.get()), (std::vector<std::string>{"192.0.2.1/-1", "192.0.2.10/-1", "2001:DB8::10/-1"}));
    const PB_INT id = t.streamId();
    ASSERT_GE(id, 0);
    EXPECT_TRUE(trMemoryStreamNotable(id));
    const std::string lines = t.texts();
    for (const char *needle : {"address query for servfail.fault.test of entry servfail.fault.test failed",
                               "address query for nx.zone.test of entry nx.zone.test failed",
                               "SRV query for _sip._udp.nx.zone.test of entry nx.zone.test failed"})
        EXPECT_NE(lines.find(needle), std::string::npos) << needle << " in\n" << lines;
    EXPECT_EQ(lines.find("both.zone.test"), std::string::npos) << lines;

    // A rebuild in which every entry answers takes the mark away.
    inFilterSetOptions(t.filter.get(), options(s.get(), {{"both.zone.test", kDns}}).get());
    ASSERT_TRUE(waitRebuilds(t.filter.get(), 2));
    EXPECT_FALSE(trMemoryStreamNotable(id));
}

TEST_F(FilterDns, ShortRebuildIntervalFollowsAChangedRecord)
{
    ASSERT_TRUE(rig_->restartDnsmasqWith("host-record=moving.zone.test,192.0.2.60"));
    auto s = stack(0);
    pb::Ref<IN_FILTER_OPTIONS> o = options(s.get(), {{"moving.zone.test", kDns, IN_ADDRESS_VERSION_4}});
    inFilterOptionsSetRebuildInterval(&o, 300);
    pb::Ref<IN_FILTER> f(inFilterCreate(o.get(), nullptr));
    ASSERT_TRUE(waitRebuilds(f.get(), 1));
    expectDecisions(f.get(), {"192.0.2.60"}, {"192.0.2.61"});

    ASSERT_TRUE(rig_->restartDnsmasqWith("host-record=moving.zone.test,192.0.2.61"));
    // Rebuilds come one interval after the last; one of the next few sees the new record (one that
    // ran while dnsmasq restarted may have found nothing).
    const auto changed = Clock::now();
    bool followed = false;
    for (PB_INT n = in___FilterRebuildsCompleted(f.get()) + 1; !followed && msSince(changed) < 8000; ++n) {
        ASSERT_TRUE(waitRebuilds(f.get(), n));
        followed = inFilterCheck(f.get(), addr("192.0.2.61").get());
    }
    ASSERT_TRUE(followed);
    expectDecisions(f.get(), {"192.0.2.61"}, {"192.0.2.60"});
}

} // namespace
