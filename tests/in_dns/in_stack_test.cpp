// The IN stack on real interfaces in the test's namespace: address selection and how it follows
// changes, the up state, the query cache with its flushes, and the TCP blacklist.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "in/base/in_flags.h"
#include "in/base/in_stack.h"
#include "in/nw/in_nw_interfaces.h"
#include "in/tcp/in_tcp_options.h"
#include "in_dns_test_util.hpp"
#include "support/dns_rig.hpp"
#include "support/netns_rig.hpp"

namespace {

using namespace dnstest;
using Clock = std::chrono::steady_clock;

pb::Ref<IN_STACK> makeStack(const std::function<void(IN_OPTIONS **)> &configure = {})
{
    pb::Ref<IN_OPTIONS> options(inOptionsCreate());
    if (configure)
        configure(&options);
    return pb::Ref<IN_STACK>(inStackCreate(options.get(), nullptr));
}

void reconfigure(IN_STACK *stack, const std::function<void(IN_OPTIONS **)> &configure)
{
    pb::Ref<IN_OPTIONS> options(inStackOptions(stack));
    configure(&options);
    inStackSetOptions(stack, options.get());
}

std::string addressOf(IN_STACK *stack)
{
    pb::Ref<IN_ADDRESS> a(inStackAddress(stack));
    return a ? textOf(a.get()) : "<none>";
}

std::string primaryOf(IN_STACK *stack)
{
    pb::Ref<IN_NW_INTERFACE> i(inStackPrimaryInterface(stack));
    return i ? text(pb::Ref<PB_STRING>(inNwInterfaceIdentifier(i.get())).get()) : "<none>";
}

// Polls the interfaces (so the list shows the kernel's state) and waits on the stack's updates until
// done() holds; false after the bound.
bool waitStack(IN_STACK *stack, const std::function<bool()> &done, int milliseconds = 8000)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    in___NwInterfacesPollNow();
    for (;;) {
        pb::Ref<PB_BARRIER> barrier(pbBarrierCreate(PB_TRUE));
        pb::Ref<PB_SIGNALABLE> signalable(pbSignalableCreateWithBarrier(barrier.get()));
        inStackUpdateAddSignalable(stack, signalable.get());
        const bool ok = done();
        const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (!ok && left > 0)
            pbBarrierPassTimed(barrier.get(), left);
        inStackUpdateDelSignalable(stack, signalable.get());
        if (ok)
            return true;
        if (left <= 0)
            return false;
    }
}

class Stack : public ::testing::Test {
protected:
    void SetUp() override { RIG_REQUIRE_NETNS(); }
    void addLink(const std::string &name)
    {
        rig::addVeth(name, name + "p", "stackpeer");
        in___NwInterfacesPollNow();
    }
};

TEST_F(Stack, LoopbackOnlyHost)
{
    struct Case {
        const char *name;
        PB_INT flags;
        PB_INT version;
        const char *expected;
    };
    const Case cases[] = {
        {"no options", 0, -1, "127.0.0.1"},
        {"loopback only", IN_FLAG_LOOPBACK_ONLY, -1, "127.0.0.1"},
        {"loopback only, version 6", IN_FLAG_LOOPBACK_ONLY, 1, "::1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto stack = makeStack([&](IN_OPTIONS **o) {
            inOptionsSetFlags(o, c.flags);
            if (c.version >= 0)
                inOptionsSetAddressVersion(o, c.version);
        });
        EXPECT_EQ(addressOf(stack.get()), c.expected);
        EXPECT_EQ(primaryOf(stack.get()), "lo");
        EXPECT_TRUE(inStackUp(stack.get()));
        pb::Ref<PB_STORE> status(inStackCsStatus(stack.get()));
        pb::Ref<PB_STORE> items(pbStoreStoreCstr(status.get(), "items", -1));
        EXPECT_EQ(text(pb::Ref<PB_STRING>(pbStoreValueCstr(items.get(), "inStackAddress", -1)).get()), c.expected);
        EXPECT_EQ(text(pb::Ref<PB_STRING>(pbStoreValueCstr(status.get(), "up", -1)).get()), "true");
    }
}

TEST_F(Stack, GlobalOverLinkLocalAndCurrentKeptAtEqualScore)
{
    addLink("rigst0");
    rig::addAddress("rigst0", "fe80::1/64");
    auto v6 = makeStack([](IN_OPTIONS **o) { inOptionsSetAddressVersion(o, 1); });
    // Link-local (4) over loopback (2) while there is nothing else.
    EXPECT_TRUE(waitStack(v6.get(), [&] { return pbStringBeginsWithCstr(pb::Ref<PB_STRING>(inAddressToStringShrink(
        pb::Ref<IN_ADDRESS>(inStackAddress(v6.get())).get())).get(), "FE80::", -1); })) << addressOf(v6.get());
    rig::addAddress("rigst0", "2001:db8:2::1/64");
    EXPECT_TRUE(waitStack(v6.get(), [&] { return addressOf(v6.get()) == "2001:DB8:2::1"; })) << addressOf(v6.get());

    // .1 first, so that it is the primary address of the subnet and outlives the secondary .2.
    rig::addAddress("rigst0", "198.51.100.1/24");
    rig::addAddress("rigst0", "198.51.100.2/24");
    auto stack = makeStack([](IN_OPTIONS **o) { inOptionsSetAddressVersion(o, 0); });
    EXPECT_TRUE(waitStack(stack.get(), [&] { return addressOf(stack.get()) == "198.51.100.1"; })) << addressOf(stack.get());
    EXPECT_EQ(primaryOf(stack.get()), "rigst0");
    // Pinned to .2 through the network, then freed again: .2 stays (9 against 8).
    pb::Ref<IN_NETWORK> only(inNetworkTryCreateFromString(str("198.51.100.2/32").get()));
    reconfigure(stack.get(), [&](IN_OPTIONS **o) { inOptionsSetNetwork(o, only.get()); });
    EXPECT_TRUE(waitStack(stack.get(), [&] { return addressOf(stack.get()) == "198.51.100.2"; }));
    // One run of the process with the new options.
    EXPECT_TRUE(waitSignal([&](PB_SIGNALABLE *s) {
        inStackUpdateAddSignalable(stack.get(), s);
        reconfigure(stack.get(), [](IN_OPTIONS **o) { inOptionsDelNetwork(o); });
    }, [&](PB_SIGNALABLE *s) { inStackUpdateDelSignalable(stack.get(), s); }, 5000));
    EXPECT_EQ(addressOf(stack.get()), "198.51.100.2");

    // The address goes away: the stack moves to the other one.
    rig::must("ip addr del 198.51.100.2/24 dev rigst0");
    EXPECT_TRUE(waitStack(stack.get(), [&] { return addressOf(stack.get()) == "198.51.100.1"; })) << addressOf(stack.get());
}

TEST_F(Stack, NothingSelectedMeansNoAddressAndNotUp)
{
    addLink("rigst1");
    rig::addAddress("rigst1", "198.51.100.7/24");
    struct Case {
        const char *name;
        const char *interface;
        const char *network;
        const char *primary;
    };
    const Case cases[] = {
        {"interface that does not exist", "nosuch0", nullptr, "<none>"},
        // The named interface stays primary, but without an address it carries nothing.
        {"named interface, no address in the network", "rigst1", "203.0.113.0/24", "rigst1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto stack = makeStack([&](IN_OPTIONS **o) {
            inOptionsSetInterface(o, str(c.interface).get());
            if (c.network)
                inOptionsSetNetwork(o, pb::Ref<IN_NETWORK>(inNetworkTryCreateFromString(str(c.network).get())).get());
        });
        EXPECT_EQ(addressOf(stack.get()), "<none>");
        EXPECT_EQ(primaryOf(stack.get()), c.primary);
        EXPECT_EQ(pbVectorLength(pb::Ref<PB_VECTOR>(inStackInterfacesVector(stack.get())).get()), 0);
        EXPECT_FALSE(inStackUp(stack.get()));
        pb::Ref<PB_STORE> status(inStackCsStatus(stack.get()));
        pb::Ref<PB_STORE> items(pbStoreStoreCstr(status.get(), "items", -1));
        EXPECT_TRUE(!items || !pbStoreHasCstr(items.get(), "inStackAddress", -1));
    }
}

TEST_F(Stack, LinkDownTurnsUpFalse)
{
    addLink("rigst2");
    rig::addAddress("rigst2", "198.51.100.9/24");
    auto stack = makeStack([](IN_OPTIONS **o) { inOptionsSetInterface(o, str("rigst2").get()); });
    // The link's own fe80:: address may be seen before the added one: up first on that is right.
    ASSERT_TRUE(waitStack(stack.get(), [&] { return inStackUp(stack.get()) && addressOf(stack.get()) == "198.51.100.9"; }))
        << addressOf(stack.get());
    rig::must("ip link set rigst2 down");
    EXPECT_TRUE(waitStack(stack.get(), [&] { return !inStackUp(stack.get()); }));
    rig::must("ip link set rigst2 up");
    EXPECT_TRUE(waitStack(stack.get(), [&] { return inStackUp(stack.get()) != 0; }));
}

TEST_F(Stack, BlacklistFollowsTheTcpOptions)
{
    auto disabled = makeStack([](IN_OPTIONS **o) {
        pb::Ref<IN_TCP_OPTIONS> tcp(inTcpOptionsCreate());
        inTcpOptionsSetBlacklistEnabled(&tcp, PB_FALSE);
        inOptionsSetTcpOptions(o, tcp.get());
    });
    pb::Ref<IN_TCP_ADDRESS> remote(inTcpAddressCreate(addr("192.0.2.5").get(), 5060));
    in___StackTcpBlacklist(disabled.get(), remote.get());
    EXPECT_FALSE(in___StackTcpIsBlacklisted(disabled.get(), remote.get()));

    auto stack = makeStack([](IN_OPTIONS **o) {
        pb::Ref<IN_TCP_OPTIONS> tcp(inTcpOptionsCreate());
        inTcpOptionsSetBlacklistEnabled(&tcp, PB_TRUE);
        inTcpOptionsSetBlacklistTimeout(&tcp, 300);
        inOptionsSetTcpOptions(o, tcp.get());
    });
    const auto start = Clock::now();
    in___StackTcpBlacklist(stack.get(), remote.get());
    EXPECT_TRUE(in___StackTcpIsBlacklisted(stack.get(), remote.get()));
    pb::Ref<IN_TCP_ADDRESS> other(inTcpAddressCreate(addr("192.0.2.5").get(), 5061));
    EXPECT_FALSE(in___StackTcpIsBlacklisted(stack.get(), other.get()));
    ASSERT_TRUE(waitStack(stack.get(), [&] { return !in___StackTcpIsBlacklisted(stack.get(), remote.get()); }, 3000));
    EXPECT_GE(msSince(start), 290);
}

// The query cache needs the resolver rig.
class StackCache : public Stack {
protected:
    void SetUp() override
    {
        Stack::SetUp();
        if (IsSkipped())
            return;
        rig_ = std::make_unique<rig::DnsRig>();
        ASSERT_TRUE(rig_->ok());
    }
    std::unique_ptr<rig::DnsRig> rig_;
};

pb::Ref<IN___DNS_QUERY_ADDRESSES_IMP> askAddresses(IN_STACK *stack, const std::string &name)
{
    return pb::Ref<IN___DNS_QUERY_ADDRESSES_IMP>(in___StackDnsQueryAddresses(stack, str(name).get(), nullptr));
}

bool ended(IN___DNS_QUERY_ADDRESSES_IMP *imp, int ms = 8000)
{
    return waitSignal([&](PB_SIGNALABLE *s) { in___DnsQueryAddressesImpEndAddSignalable(imp, s); },
                      [&](PB_SIGNALABLE *s) { in___DnsQueryAddressesImpEndDelSignalable(imp, s); }, ms);
}

TEST_F(StackCache, SameImplementationWithinTheCacheTimeNewOneAfter)
{
    auto stack = makeStack([](IN_OPTIONS **o) {
        pb::Ref<IN_DNS_OPTIONS> dns(inDnsOptionsCreate());
        inDnsOptionsSetCacheTimeout(&dns, 400);
        inDnsOptionsSetNegativeCacheTimeout(&dns, 200);
        inOptionsSetDnsOptions(o, dns.get());
    });
    // Running and ended queries are shared.
    auto first = askAddresses(stack.get(), "delay200-c.fault.test");
    auto running = askAddresses(stack.get(), "delay200-c.fault.test");
    EXPECT_EQ(first.get(), running.get());
    ASSERT_TRUE(ended(first.get()));
    EXPECT_FALSE(in___DnsQueryAddressesImpError(first.get()));
    EXPECT_EQ(askAddresses(stack.get(), "delay200-c.fault.test").get(), first.get());
    // After the cache time the next question makes a new one.
    EXPECT_TRUE(waitStack(stack.get(), [&] { return askAddresses(stack.get(), "delay200-c.fault.test").get() != first.get(); }, 3000));

    // A failure is kept for the negative cache time.
    auto failed = askAddresses(stack.get(), "servfail.fault.test");
    ASSERT_TRUE(ended(failed.get()));
    EXPECT_TRUE(in___DnsQueryAddressesImpError(failed.get()));
    EXPECT_EQ(askAddresses(stack.get(), "servfail.fault.test").get(), failed.get());
    EXPECT_TRUE(waitStack(stack.get(), [&] { return askAddresses(stack.get(), "servfail.fault.test").get() != failed.get(); }, 3000));
}

TEST_F(StackCache, DisableFlagFlushesOnlyItsKindAddressChangeFlushesAll)
{
    auto stack = makeStack();
    auto cached = askAddresses(stack.get(), "both.zone.test");
    ASSERT_TRUE(ended(cached.get()));
    pb::Ref<IN___DNS_QUERY_SRV_IMP> srv(in___StackDnsQuerySrv(stack.get(), str("_sip._udp.delay3000-f.fault.test").get(), nullptr));
    reconfigure(stack.get(), [](IN_OPTIONS **o) {
        pb::Ref<IN_DNS_OPTIONS> dns(inDnsOptionsCreate());
        inDnsOptionsSetDisableQuerySrv(&dns, PB_TRUE);
        inOptionsSetDnsOptions(o, dns.get());
    });
    // The running SRV lookup is ended with an error at once, long before its answer.
    EXPECT_TRUE(waitSignal([&](PB_SIGNALABLE *s) { in___DnsQuerySrvImpErrorAddSignalable(srv.get(), s); },
                           [&](PB_SIGNALABLE *s) { in___DnsQuerySrvImpErrorDelSignalable(srv.get(), s); }, 1500));
    pb::Ref<IN___DNS_QUERY_SRV_IMP> refused(in___StackDnsQuerySrv(stack.get(), str("_sip._udp.zone.test").get(), nullptr));
    EXPECT_TRUE(in___DnsQuerySrvImpError(refused.get()));
    EXPECT_EQ(askAddresses(stack.get(), "both.zone.test").get(), cached.get());

    // A new stack address drops every cached query.
    rig::must("ip addr del 198.51.100.1/24 dev rigdns0");
    EXPECT_TRUE(waitStack(stack.get(), [&] { return addressOf(stack.get()) == "2001:DB8:1::1"; })) << addressOf(stack.get());
    EXPECT_NE(askAddresses(stack.get(), "both.zone.test").get(), cached.get());
}

} // namespace
