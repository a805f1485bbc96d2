// The resolver backend against the rig's dnsmasq and fault server: what each kind of lookup returns,
// every error path with its trace, and how lookups share the four workers.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "in/dns/in_dns_data_in_srv.h"
#include "in/imp/in_imp_dns.h"
#include "in_dns_test_util.hpp"
#include "support/dns_rig.hpp"
#include "support/netns_rig.hpp"

namespace {

using namespace dnstest;
using Clock = std::chrono::steady_clock;

class Resolver : public ::testing::Test {
protected:
    void SetUp() override
    {
        RIG_REQUIRE_NETNS();
        rig_ = std::make_unique<rig::DnsRig>();
        ASSERT_TRUE(rig_->ok());
        options_ = pb::Ref<IN_DNS_OPTIONS>(inDnsOptionsCreate());
        trace_ = pb::Ref<TR_STREAM>(trStreamCreateCstr("test", -1));
    }
    void TearDown() override
    {
        if (rig_)
            rig_->stop();
    }

    pb::Ref<IN___DNS_QUERY_ADDRESSES_IMP> addresses(const std::string &name)
    {
        pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(trace_.get(), 20));
        pb::Ref<IN___DNS_QUERY_ADDRESSES_IMP> imp(in___DnsQueryAddressesImpCreate(options_.get(), str(name).get(), anchor.get()));
        in___ImpDnsQueryAddresses(imp.get());
        return imp;
    }
    bool wait(IN___DNS_QUERY_ADDRESSES_IMP *imp, int ms = 8000)
    {
        return waitSignal([&](PB_SIGNALABLE *s) { in___DnsQueryAddressesImpEndAddSignalable(imp, s); },
                          [&](PB_SIGNALABLE *s) { in___DnsQueryAddressesImpEndDelSignalable(imp, s); }, ms);
    }
    pb::Ref<IN___DNS_QUERY_DOMAIN_NAMES_IMP> names(const std::string &address)
    {
        pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(trace_.get(), 20));
        pb::Ref<IN___DNS_QUERY_DOMAIN_NAMES_IMP> imp(
            in___DnsQueryDomainNamesImpCreate(options_.get(), addr(address).get(), anchor.get()));
        in___ImpDnsQueryDomainNames(imp.get());
        return imp;
    }
    bool wait(IN___DNS_QUERY_DOMAIN_NAMES_IMP *imp, int ms = 8000)
    {
        return waitSignal([&](PB_SIGNALABLE *s) { in___DnsQueryDomainNamesImpEndAddSignalable(imp, s); },
                          [&](PB_SIGNALABLE *s) { in___DnsQueryDomainNamesImpEndDelSignalable(imp, s); }, ms);
    }
    pb::Ref<IN___DNS_QUERY_SRV_IMP> srv(const std::string &service)
    {
        pb::Ref<TR_ANCHOR> anchor(trAnchorCreate(trace_.get(), 20));
        pb::Ref<IN___DNS_QUERY_SRV_IMP> imp(in___DnsQuerySrvImpCreate(options_.get(), str(service).get(), anchor.get()));
        in___ImpDnsQuerySrv(imp.get());
        return imp;
    }
    bool wait(IN___DNS_QUERY_SRV_IMP *imp, int ms = 8000)
    {
        return waitSignal([&](PB_SIGNALABLE *s) { in___DnsQuerySrvImpEndAddSignalable(imp, s); },
                          [&](PB_SIGNALABLE *s) { in___DnsQuerySrvImpEndDelSignalable(imp, s); }, ms);
    }

    std::unique_ptr<rig::DnsRig> rig_;
    pb::Ref<IN_DNS_OPTIONS> options_;
    pb::Ref<TR_STREAM> trace_;
};

TEST_F(Resolver, AddressesInAddressOrderOnceEach)
{
    struct Case {
        const char *name;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"both.zone.test", {"192.0.2.10", "2001:DB8::10"}},
        {"alias.zone.test", {"192.0.2.10", "2001:DB8::10"}}, // CNAME
        {"v6only.zone.test", {"2001:DB8::20"}},
        {"twice.zone.test", {"192.0.2.50"}},
        {"both.zone.test.", {"192.0.2.10", "2001:DB8::10"}}, // one trailing full stop, not two
        {"bücher.zone.test", {"192.0.2.40"}},                // sent as xn--bcher-kva
        {"tc.fault.test", {"203.0.113.7"}},                  // truncated over UDP, answered over TCP
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto imp = addresses(c.name);
        ASSERT_TRUE(wait(imp.get()));
        EXPECT_FALSE(in___DnsQueryAddressesImpError(imp.get())) << lookupTrace(trace_.get());
        pb::Ref<PB_VECTOR> result(in___DnsQueryAddressesImpAddressesVector(imp.get()));
        EXPECT_EQ(texts(result.get()), c.expected);
    }
    // The internationalized name went out in its ACE form.
    const std::string log = rig_->queryLog();
    EXPECT_NE(log.find("query[A] xn--bcher-kva.zone.test from"), std::string::npos) << log;
}

TEST_F(Resolver, AddressLiteralEndsWithItselfAndAsksNoServer)
{
    struct Case {
        const char *literal;
        const char *text;
    };
    for (const Case &c : {Case{"192.0.2.1", "192.0.2.1"}, Case{"2001:db8::1", "2001:DB8::1"}}) {
        SCOPED_TRACE(c.literal);
        auto imp = addresses(c.literal);
        ASSERT_TRUE(wait(imp.get(), 2000));
        EXPECT_FALSE(in___DnsQueryAddressesImpError(imp.get()));
        pb::Ref<PB_VECTOR> result(in___DnsQueryAddressesImpAddressesVector(imp.get()));
        EXPECT_EQ(texts(result.get()), std::vector<std::string>{c.text});
        // The system resolver would have asked for it as a name.
        EXPECT_EQ(rig_->queryLog().find(std::string("] ") + c.literal + " "), std::string::npos) << rig_->queryLog();
    }
}

TEST_F(Resolver, AddressErrorsEndWithTheReasonInTheTrace)
{
    struct Case {
        const char *name;
        const char *reason;
    };
    const Case cases[] = {
        {"nx.zone.test", "getaddrinfo(): EAI_NONAME"},
        {"servfail.fault.test", "getaddrinfo(): EAI_AGAIN"},
        {"refused.fault.test", "getaddrinfo(): EAI_AGAIN"},
        {"drop.fault.test", "getaddrinfo(): EAI_AGAIN"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        trace_ = pb::Ref<TR_STREAM>(trStreamCreateCstr("test", -1));
        auto imp = addresses(c.name);
        ASSERT_TRUE(wait(imp.get(), 10000));
        EXPECT_TRUE(in___DnsQueryAddressesImpError(imp.get()));
        EXPECT_NE(lookupTrace(trace_.get()).find(c.reason), std::string::npos) << lookupTrace(trace_.get());
    }
}

TEST_F(Resolver, NamesOfAddresses)
{
    auto named = names("192.0.2.10");
    auto unnamed = names("192.0.2.99");
    ASSERT_TRUE(wait(named.get()));
    ASSERT_TRUE(wait(unnamed.get()));
    pb::Ref<PB_VECTOR> a(in___DnsQueryDomainNamesImpDomainNamesVector(named.get()));
    pb::Ref<PB_VECTOR> b(in___DnsQueryDomainNamesImpDomainNamesVector(unnamed.get()));
    EXPECT_EQ(texts(a.get()), std::vector<std::string>{"both.zone.test"});
    // No PTR: the numeric text is the name.
    EXPECT_EQ(texts(b.get()), std::vector<std::string>{"192.0.2.99"});
}

TEST_F(Resolver, SrvOrderOfUseDuplicatesAndFailures)
{
    auto sip = srv("_sip._udp.zone.test");
    auto dup = srv("_sip._udp.dup.fault.test");
    auto none = srv("_none._tcp.zone.test");
    auto tc = srv("_sip._udp.tc.fault.test");
    for (auto *imp : {sip.get(), dup.get(), none.get(), tc.get()})
        ASSERT_TRUE(wait(imp));
    pb::Ref<PB_VECTOR> v(in___DnsQuerySrvImpDataInSrvsVector(sip.get()));
    ASSERT_EQ(pbVectorLength(v.get()), 3);
    // Lowest priority first; the two of priority 10 in a weighted order that varies.
    EXPECT_EQ(textOf(pbVectorPeekAt(v.get(), 0)), "5 0 5061 c.zone.test");
    pb::Ref<PB_VECTOR> d(in___DnsQuerySrvImpDataInSrvsVector(dup.get()));
    EXPECT_EQ(texts(d.get()), (std::vector<std::string>{"1 1 5061 b.fault.test", "5 1 5060 a.fault.test"}));
    EXPECT_EQ(in___DnsQuerySrvImpDataInSrvsLength(none.get()), 1) << lookupTrace(trace_.get());
    pb::Ref<PB_VECTOR> t(in___DnsQuerySrvImpDataInSrvsVector(tc.get()));
    EXPECT_EQ(texts(t.get()), std::vector<std::string>{"1 1 5060 tc-target.fault.test"});

    struct Case {
        const char *service;
        const char *reason;
    };
    const Case failures[] = {
        {"_cname._tcp.zone.test", "result: null"},
        {"_sip._udp.nx.zone.test", "result: null"},
        {"_sip._udp.servfail.fault.test", "res_send(): "},
        {"_sip._udp.drop.fault.test", "res_send(): "},
    };
    for (const Case &c : failures) {
        SCOPED_TRACE(c.service);
        trace_ = pb::Ref<TR_STREAM>(trStreamCreateCstr("test", -1));
        auto imp = srv(c.service);
        ASSERT_TRUE(wait(imp.get(), 10000));
        EXPECT_TRUE(in___DnsQuerySrvImpError(imp.get()));
        EXPECT_NE(lookupTrace(trace_.get()).find(c.reason), std::string::npos) << lookupTrace(trace_.get());
    }
}

// Four workers: 8 distinct names answered after 500 ms take two rounds; SRV lookups go one at a time.
TEST_F(Resolver, FourLookupsInParallelSrvOneAtATime)
{
    std::vector<pb::Ref<IN___DNS_QUERY_ADDRESSES_IMP>> imps;
    auto start = Clock::now();
    for (int i = 0; i < 8; ++i)
        imps.push_back(addresses("delay500-p" + std::to_string(i) + ".fault.test"));
    for (auto &imp : imps) {
        ASSERT_TRUE(wait(imp.get()));
        EXPECT_FALSE(in___DnsQueryAddressesImpError(imp.get()));
    }
    const long long parallel = msSince(start);
    EXPECT_GE(parallel, 950);
    EXPECT_LT(parallel, 1800);

    std::vector<pb::Ref<IN___DNS_QUERY_SRV_IMP>> srvs;
    start = Clock::now();
    for (int i = 0; i < 3; ++i)
        srvs.push_back(srv("_sip._udp.delay300-s" + std::to_string(i) + ".fault.test"));
    for (auto &imp : srvs) {
        ASSERT_TRUE(wait(imp.get()));
        EXPECT_FALSE(in___DnsQuerySrvImpError(imp.get()));
    }
    EXPECT_GE(msSince(start), 880);
}

} // namespace
