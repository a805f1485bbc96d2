// The public queries and the blocking calls on a stack, against the rig: sharing, the best address,
// time-outs, aborts and disabled kinds of query.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "in/dns/in_dns_query.h"
#include "in/nw/in_nw_interfaces.h"
#include "in_dns_test_util.hpp"
#include "pb/pb_timestamp.h"
#include "support/dns_rig.hpp"
#include "support/netns_rig.hpp"

namespace {

using namespace dnstest;
using Clock = std::chrono::steady_clock;

class Query : public ::testing::Test {
protected:
    void SetUp() override
    {
        RIG_REQUIRE_NETNS();
        rig_ = std::make_unique<rig::DnsRig>();
        ASSERT_TRUE(rig_->ok());
    }
    pb::Ref<IN_STACK> stack(const std::function<void(IN_OPTIONS **, IN_DNS_OPTIONS **)> &configure = {})
    {
        pb::Ref<IN_OPTIONS> options(inOptionsCreate());
        pb::Ref<IN_DNS_OPTIONS> dns(inDnsOptionsCreate());
        if (configure) {
            configure(&options, &dns);
            inOptionsSetDnsOptions(&options, dns.get());
        }
        return pb::Ref<IN_STACK>(inStackCreate(options.get(), nullptr));
    }
    std::unique_ptr<rig::DnsRig> rig_;
};

bool waitEnd(IN_DNS_QUERY_ADDRESSES *q, int ms = 8000)
{
    return waitSignal([&](PB_SIGNALABLE *s) { inDnsQueryAddressesEndAddSignalable(q, s); },
                      [&](PB_SIGNALABLE *s) { inDnsQueryAddressesEndDelSignalable(q, s); }, ms);
}

TEST_F(Query, QueriesShareOneLookupAndForwardItsResult)
{
    auto s = stack();
    pb::Ref<IN_DNS_QUERY_ADDRESSES> a(inDnsQueryAddressesCreate(s.get(), str("delay200-share.fault.test").get(), nullptr));
    pb::Ref<IN_DNS_QUERY_ADDRESSES> b(inDnsQueryAddressesCreate(s.get(), str("delay200-share.fault.test").get(), nullptr));
    EXPECT_FALSE(inDnsQueryAddressesEnd(a.get()));
    EXPECT_EQ(inDnsQueryAddressesAddressesVector(a.get()), nullptr);
    EXPECT_EQ(inDnsQueryAddressesAddressesLength(a.get()), 0);
    ASSERT_TRUE(waitEnd(b.get()));
    EXPECT_TRUE(inDnsQueryAddressesEnd(a.get()));
    pb::Ref<PB_VECTOR> va(inDnsQueryAddressesAddressesVector(a.get())), vb(inDnsQueryAddressesAddressesVector(b.get()));
    EXPECT_EQ(va.get(), vb.get());
    EXPECT_EQ(texts(va.get()), std::vector<std::string>{"203.0.113.1"});
    EXPECT_EQ(pb::Ref<IN_STACK>(inDnsQueryAddressesStack(a.get())).get(), s.get());
    EXPECT_EQ(text(pb::Ref<PB_STRING>(inDnsQueryAddressesDomainName(a.get())).get()), "delay200-share.fault.test");
}

TEST_F(Query, BestAddressFollowsTheStackAddress)
{
    rig::addAddress("rigdns0", "192.0.2.10/24");
    in___NwInterfacesPollNow();
    struct Case {
        const char *name;
        const char *stackAddress; // null: a stack without address
        const char *best;
    };
    const Case cases[] = {
        {"same version, most bits in common", "192.0.2.10", "192.0.2.77"},
        {"IPv6 stack", "2001:db8:1::1", "2001:DB8::1"},
        {"no stack address: the first", nullptr, "192.0.2.77"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto s = stack([&](IN_OPTIONS **o, IN_DNS_OPTIONS **) {
            if (c.stackAddress)
                inOptionsSetAddress(o, addr(c.stackAddress).get());
            else
                inOptionsSetInterface(o, str("nosuch0").get());
        });
        pb::Ref<IN_ADDRESS> own(inStackAddress(s.get()));
        EXPECT_EQ(own ? textOf(own.get()) : std::string("<none>"), c.stackAddress ? textOf(addr(c.stackAddress).get()) : "<none>");
        pb::Ref<IN_ADDRESS> best(inDnsQueryAddressForDomainName(s.get(), str("best.fault.test").get(), nullptr, nullptr));
        ASSERT_TRUE(best);
        EXPECT_EQ(textOf(best.get()), c.best);
    }
    // A result of another version only: every score is 0 and the first wins.
    auto s = stack([](IN_OPTIONS **o, IN_DNS_OPTIONS **) { inOptionsSetAddress(o, addr("192.0.2.10").get()); });
    pb::Ref<IN_DNS_QUERY_ADDRESSES> q(inDnsQueryAddressesCreate(s.get(), str("both.zone.test").get(), nullptr));
    ASSERT_TRUE(waitEnd(q.get()));
    pb::Ref<IN_ADDRESS> best(inDnsQueryAddressesBestAddress(q.get()));
    EXPECT_EQ(textOf(best.get()), "192.0.2.10");
}

TEST_F(Query, BlockingCallsReturnTheResults)
{
    auto s = stack();
    pb::Ref<PB_STRING> name(inDnsQueryDomainNameForAddress(s.get(), addr("192.0.2.10").get(), nullptr, nullptr));
    EXPECT_EQ(text(name.get()), "both.zone.test");
    pb::Ref<PB_VECTOR> names(inDnsQueryDomainNamesVectorForAddress(s.get(), addr("192.0.2.99").get(), nullptr, nullptr));
    EXPECT_EQ(texts(names.get()), std::vector<std::string>{"192.0.2.99"});
    pb::Ref<PB_VECTOR> addresses(inDnsQueryAddressesVectorForDomainName(s.get(), str("alias.zone.test").get(), nullptr, nullptr));
    EXPECT_EQ(texts(addresses.get()), (std::vector<std::string>{"192.0.2.10", "2001:DB8::10"}));
    pb::Ref<PB_VECTOR> srvs(inDnsQuerySrv(s.get(), str("_sip._udp.zone.test").get(), nullptr, nullptr));
    EXPECT_EQ(pbVectorLength(srvs.get()), 3);
    // Failures give null or an empty vector, never null vectors.
    pb::Ref<PB_VECTOR> none(inDnsQueryAddressesVectorForDomainName(s.get(), str("nx.zone.test").get(), nullptr, nullptr));
    ASSERT_TRUE(none);
    EXPECT_EQ(pbVectorLength(none.get()), 0);
    EXPECT_FALSE(pb::Ref<IN_ADDRESS>(inDnsQueryAddressForDomainName(s.get(), str("nx.zone.test").get(), nullptr, nullptr)));
    pb::Ref<PB_VECTOR> noSrv(inDnsQuerySrv(s.get(), str("_cname._tcp.zone.test").get(), nullptr, nullptr));
    ASSERT_TRUE(noSrv);
    EXPECT_EQ(pbVectorLength(noSrv.get()), 0);
}

TEST_F(Query, TimeOutAndAbortReturnWhatIsThereAndTheLookupGoesOn)
{
    auto s = stack([](IN_OPTIONS **, IN_DNS_OPTIONS **dns) { inDnsOptionsSetMaxBlockDuration(dns, 300); });
    auto start = Clock::now();
    pb::Ref<IN_ADDRESS> late(inDnsQueryAddressForDomainName(s.get(), str("delay1500-t.fault.test").get(), nullptr, nullptr));
    EXPECT_FALSE(late);
    EXPECT_GE(msSince(start), 290);
    EXPECT_LT(msSince(start), 1200);

    auto patient = stack();
    pb::Ref<PB_SIGNAL> abort(pbSignalCreate());
    start = Clock::now();
    std::thread aborter([&] {
        pbSleepTimed(150); // the abort comes from outside while the call waits
        pbSignalAssert(abort.get());
    });
    pb::Ref<PB_VECTOR> aborted(inDnsQueryAddressesVectorForDomainName(patient.get(), str("delay700-a.fault.test").get(), abort.get(), nullptr));
    aborter.join();
    EXPECT_EQ(pbVectorLength(aborted.get()), 0);
    EXPECT_LT(msSince(start), 600);
    // A later call with the same name gets the lookup's result.
    pb::Ref<PB_VECTOR> later(inDnsQueryAddressesVectorForDomainName(patient.get(), str("delay700-a.fault.test").get(), nullptr, nullptr));
    EXPECT_EQ(texts(later.get()), std::vector<std::string>{"203.0.113.1"});
}

TEST_F(Query, DisabledKindsFailAtOnce)
{
    auto s = stack([](IN_OPTIONS **, IN_DNS_OPTIONS **dns) {
        inDnsOptionsSetDisableQuerySrv(dns, PB_TRUE);
        inDnsOptionsSetDisableQueryDomainNames(dns, PB_TRUE);
    });
    const auto start = Clock::now();
    pb::Ref<PB_VECTOR> srvs(inDnsQuerySrv(s.get(), str("_sip._udp.zone.test").get(), nullptr, nullptr));
    EXPECT_EQ(pbVectorLength(srvs.get()), 0);
    pb::Ref<IN_DNS_QUERY_SRV> q(inDnsQuerySrvCreate(s.get(), str("_other._tcp.zone.test").get(), nullptr));
    EXPECT_TRUE(inDnsQuerySrvError(q.get()));
    pb::Ref<IN_DNS_QUERY_DOMAIN_NAMES> n(inDnsQueryDomainNamesCreate(s.get(), addr("192.0.2.10").get(), nullptr));
    EXPECT_TRUE(inDnsQueryDomainNamesError(n.get()));
    EXPECT_LT(msSince(start), 200);
    // Addresses still work.
    pb::Ref<IN_ADDRESS> a(inDnsQueryAddressForDomainName(s.get(), str("both.zone.test").get(), nullptr, nullptr));
    EXPECT_TRUE(a);
}

} // namespace
