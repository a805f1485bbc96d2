// Filters of literal entries: the decision table (exact, prefixes of each version, bits absent, zero
// and above the width, the stack address reading, an empty set), duplicates in the trace, options
// identity against equality, the rebuild interval, the configuration backend, and the lock-free check
// against the literal walk on random sets, also while the set is replaced under checking threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cs/cs_configuration.h"
#include "cs/cs_sort_backend.h"
#include "in/base/in_flags.h"
#include "in/filter/in_filter.h"
#include "pb/pb_barrier.h"
#include "pb/pb_ref.hpp"
#include "tr/tr_memory.h"
#include "../in/base/in_values_support.hpp"

namespace {

using invalues::str;
using invalues::take;
using invalues::text;
using Clock = std::chrono::steady_clock;

pb::Ref<IN_ADDRESS> addr(const std::string &t)
{
    pb::Ref<IN_ADDRESS> a(inAddressTryCreateFromString(str(t).get()));
    EXPECT_TRUE(a) << t;
    return a;
}

struct Entry {
    const char *host;
    PB_INT bits;    // -1: none
    PB_INT version; // -1: none
};

pb::Ref<IN_FILTER_OPTIONS> literal(std::initializer_list<Entry> entries)
{
    pb::Ref<IN_FILTER_OPTIONS> o(inFilterOptionsCreate());
    for (const Entry &e : entries) {
        pb::Ref<IN_FILTER_ENTRY> entry(inFilterEntryCreate(str(e.host).get()));
        inFilterEntrySetFlags(&entry, IN_FILTER_ENTRY_FLAG_ADDRESS);
        if (e.bits >= 0)
            inFilterEntrySetAddressMatchingBits(&entry, e.bits);
        if (e.version >= 0)
            inFilterEntrySetAddressVersion(&entry, e.version);
        inFilterOptionsAppendEntry(&o, entry.get());
    }
    return o;
}

// Both checks must agree with the expectation.
void expectDecisions(IN_FILTER *f, std::initializer_list<const char *> allowed, std::initializer_list<const char *> refused,
                     const std::string &what)
{
    for (const char *a : allowed) {
        EXPECT_TRUE(inFilterCheck(f, addr(a).get())) << what << ": " << a;
        EXPECT_TRUE(in___FilterCheckLiteral(f, addr(a).get())) << what << ": " << a;
    }
    for (const char *a : refused) {
        EXPECT_FALSE(inFilterCheck(f, addr(a).get())) << what << ": " << a;
        EXPECT_FALSE(in___FilterCheckLiteral(f, addr(a).get())) << what << ": " << a;
    }
}

TEST(InFilter, LiteralDecisions)
{
    struct Case {
        const char *what;
        std::initializer_list<Entry> entries;
        std::initializer_list<const char *> allowed, refused;
    };
    const Case cases[] = {
        {"exact IPv4", {{"192.0.2.10", -1, -1}}, {"192.0.2.10"}, {"192.0.2.11", "192.0.2.9", "2001:db8::1", "::ffff:192.0.2.10"}},
        {"IPv4 /24", {{"192.0.2.77", 24, -1}}, {"192.0.2.0", "192.0.2.255", "192.0.2.77"}, {"192.0.3.0", "192.0.1.255", "2001:db8::"}},
        {"IPv4 /0", {{"203.0.113.5", 0, -1}}, {"0.0.0.0", "198.51.100.1", "255.255.255.255"}, {"::", "2001:db8::5"}},
        {"IPv4 bits above 32", {{"198.51.100.7", 33, -1}}, {"198.51.100.7"}, {"198.51.100.6", "198.51.100.8"}},
        {"IPv4 /32", {{"198.51.100.7", 32, -1}}, {"198.51.100.7"}, {"198.51.100.6"}},
        {"exact IPv6", {{"2001:db8::7", -1, -1}}, {"2001:db8::7"}, {"2001:db8::6", "2001:db8::8", "0.0.0.7"}},
        {"IPv6 /32", {{"2001:db8:1::", 32, -1}}, {"2001:db8::", "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff"}, {"2001:db9::", "2001:db7:ffff::"}},
        {"IPv6 /0", {{"2001:db8::", 0, -1}}, {"::", "ffff::1"}, {"192.0.2.1"}},
        {"IPv6 bits above 128", {{"2001:db8::9", 500, -1}}, {"2001:db8::9"}, {"2001:db8::8"}},
        {"IPv6 /127 at the top", {{"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 127, -1}},
         {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe"}, {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffd"}},
        {"version 6 entry with an IPv4 host", {{"192.0.2.10", -1, IN_ADDRESS_VERSION_6}}, {}, {"192.0.2.10"}},
        {"version 4 entry with an IPv4 host", {{"192.0.2.10", -1, IN_ADDRESS_VERSION_4}}, {"192.0.2.10"}, {}},
        {"host name without a stack", {{"example.com", -1, -1}}, {}, {"192.0.2.10"}},
        {"adjacent and overlapping",
         {{"192.0.2.0", 25, -1}, {"192.0.2.128", 25, -1}, {"192.0.2.5", -1, -1}, {"198.51.100.0", 30, -1}},
         {"192.0.2.0", "192.0.2.255", "198.51.100.3"}, {"192.0.3.0", "198.51.100.4", "192.0.1.255"}},
        {"empty set", {}, {}, {"192.0.2.1", "::1", "127.0.0.1"}},
    };
    for (const Case &c : cases) {
        pb::Ref<IN_FILTER> f(inFilterCreate(literal(c.entries).get(), nullptr));
        EXPECT_EQ(in___FilterRebuildsCompleted(f.get()), 1) << c.what;
        expectDecisions(f.get(), c.allowed, c.refused, c.what);
    }
    // The port plays no part.
    pb::Ref<IN_FILTER> f(inFilterCreate(literal({{"192.0.2.10", -1, -1}}).get(), nullptr));
    pb::Ref<IN_TCP_ADDRESS> tcp(inTcpAddressCreate(addr("192.0.2.10").get(), 5060));
    pb::Ref<IN_UDP_ADDRESS> udp(inUdpAddressCreate(addr("192.0.2.10").get(), 1));
    pb::Ref<IN_UDP_ADDRESS> other(inUdpAddressCreate(addr("192.0.2.11").get(), 5060));
    EXPECT_TRUE(inFilterCheckTcpAddress(f.get(), tcp.get()));
    EXPECT_TRUE(inFilterCheckUdpAddress(f.get(), udp.get()));
    EXPECT_FALSE(inFilterCheckUdpAddress(f.get(), other.get()));
}

pb::Ref<IN_STACK> loopbackStack()
{
    pb::Ref<IN_OPTIONS> options(inOptionsCreate());
    inOptionsSetFlags(&options, IN_FLAG_LOOPBACK_ONLY);
    inOptionsSetAddressVersion(&options, IN_ADDRESS_VERSION_4);
    return pb::Ref<IN_STACK>(inStackCreate(options.get(), nullptr));
}

TEST(InFilter, StackAddressIsAllowedBesideTheSetWhenPermitted)
{
    pb::Ref<IN_STACK> stack = loopbackStack();
    pb::Ref<IN_ADDRESS> own(inStackAddress(stack.get()));
    ASSERT_TRUE(own) << "the loopback interface has no IPv4 address";
    const std::string ownText = take(inAddressToStringShrink(own.get()));

    pb::Ref<IN_FILTER_OPTIONS> none(inFilterOptionsCreate());
    inFilterOptionsSetStack(&none, stack.get());
    pb::Ref<IN_FILTER> f(inFilterCreate(none.get(), nullptr));
    expectDecisions(f.get(), {ownText.c_str()}, {"127.0.0.2", "192.0.2.1"}, "no entries, stack");

    // With entries, the set is still consulted for every other address.
    pb::Ref<IN_FILTER_OPTIONS> some = literal({{"192.0.2.1", -1, -1}});
    inFilterOptionsSetStack(&some, stack.get());
    pb::Ref<IN_FILTER> g(inFilterCreate(some.get(), nullptr));
    expectDecisions(g.get(), {ownText.c_str(), "192.0.2.1"}, {"192.0.2.2"}, "entries and stack");

    inFilterOptionsSetStackAddressPermitted(&none, PB_FALSE);
    pb::Ref<IN_FILTER> h(inFilterCreate(none.get(), nullptr));
    expectDecisions(h.get(), {}, {ownText.c_str()}, "stack address not permitted");
    // Not permitted, but in the set: the walk allows it.
    pb::Ref<IN_FILTER_OPTIONS> listed = literal({{ownText.c_str(), -1, -1}});
    inFilterOptionsSetStack(&listed, stack.get());
    inFilterOptionsSetStackAddressPermitted(&listed, PB_FALSE);
    pb::Ref<IN_FILTER> i(inFilterCreate(listed.get(), nullptr));
    expectDecisions(i.get(), {ownText.c_str()}, {}, "listed stack address");
}

struct Waiter {
    pb::Ref<PB_BARRIER> barrier{pbBarrierCreate(PB_TRUE)};
    pb::Ref<PB_SIGNALABLE> signalable{pbSignalableCreateWithBarrier(barrier.get())};
    explicit Waiter(IN_FILTER *f) { in___FilterRebuildAddSignalable(f, signalable.get()); }
    bool wait(PB_INT ms) { return pbBarrierPassTimed(barrier.get(), ms); }
};

TEST(InFilter, DuplicatesAreListedOnceInTheTrace)
{
    // The rebuild's stream ends with the rebuild.
    trMemorySetKeepFreedStreams(PB_TRUE);
    pb::Ref<IN_FILTER> f(inFilterCreate(
        literal({{"192.0.2.1", -1, -1}, {"192.0.2.1", -1, -1}, {"192.0.2.1", 24, -1}, {"2001:db8::1", 64, -1}, {"2001:db8::1", 64, -1}}).get(),
        nullptr));
    const PB_INT id = trMemoryFindStreamCstr("in___FilterImpRebuild()", -1);
    trMemorySetKeepFreedStreams(PB_FALSE);
    ASSERT_GE(id, 0);
    EXPECT_EQ(take(trMemoryStreamPropertyCstr(id, "inFilterAddresses", -1)),
              R"({"0":"192.0.2.1/-1","1":"192.0.2.1/24","2":"2001:DB8::1/64"})");
    pb::Ref<PB_VECTOR> addresses, bits;
    in___FilterAddressSet(f.get(), &addresses, &bits);
    EXPECT_EQ(pbVectorLength(addresses.get()), 3);
    EXPECT_EQ(pbVectorLength(bits.get()), 3);
}

TEST(InFilter, TheSameOptionsObjectStartsNoRebuildAnEqualOneDoes)
{
    pb::Ref<IN_FILTER_OPTIONS> o = literal({{"192.0.2.1", -1, -1}});
    pb::Ref<IN_FILTER> f(inFilterCreate(o.get(), nullptr));
    ASSERT_EQ(in___FilterRebuildsCompleted(f.get()), 1);
    {
        Waiter w(f.get());
        inFilterSetOptions(f.get(), o.get());
        // The next rebuild is ten minutes away; the same object must not bring it forward.
        EXPECT_FALSE(w.wait(300));
        EXPECT_EQ(in___FilterRebuildsCompleted(f.get()), 1);
    }
    {
        // Options have no compare of their own: another object of the same content is a change.
        Waiter w(f.get());
        pb::Ref<IN_FILTER_OPTIONS> copy(inFilterOptionsCreateFrom(o.get()));
        inFilterSetOptions(f.get(), copy.get());
        EXPECT_TRUE(w.wait(5000));
        EXPECT_EQ(in___FilterRebuildsCompleted(f.get()), 2);
    }
    // New options decide once their rebuild is done.
    Waiter w(f.get());
    inFilterSetOptions(f.get(), literal({{"192.0.2.2", -1, -1}}).get());
    ASSERT_TRUE(w.wait(5000));
    expectDecisions(f.get(), {"192.0.2.2"}, {"192.0.2.1"}, "replaced");
}

TEST(InFilter, RebuildsOneIntervalAfterTheLastCompleted)
{
    pb::Ref<IN_FILTER_OPTIONS> o = literal({{"192.0.2.1", -1, -1}});
    inFilterOptionsSetRebuildInterval(&o, 200);
    pb::Ref<IN_FILTER> f(inFilterCreate(o.get(), nullptr));
    auto last = Clock::now();
    for (int i = 0; i < 2; ++i) {
        Waiter w(f.get());
        ASSERT_TRUE(w.wait(5000));
        const auto now = Clock::now();
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count(), 190);
        last = now;
    }
    EXPECT_GE(in___FilterRebuildsCompleted(f.get()), 3);
}

// Bounded wait for the filter's registration count to pass a mark (a stack update reaches the filter
// through the watch's process, with nothing the test could block on).
bool registrationsPass(IN_FILTER *f, PB_INT mark)
{
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (in___FilterUpdateRegistrations(f) <= mark) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(InFilter, RegistersForUpdatesOnlyAfterAnUpdateUsedTheRegistrationUp)
{
    // No stack: the observer, given no object, never fires, so timer runs register nothing.
    pb::Ref<IN_FILTER_OPTIONS> o = literal({{"192.0.2.1", -1, -1}});
    inFilterOptionsSetRebuildInterval(&o, 20);
    pb::Ref<IN_FILTER> f(inFilterCreate(o.get(), nullptr));
    EXPECT_EQ(in___FilterUpdateRegistrations(f.get()), 1);
    for (int i = 0; i < 3; ++i) {
        Waiter w(f.get());
        ASSERT_TRUE(w.wait(5000));
    }
    EXPECT_GE(in___FilterRebuildsCompleted(f.get()), 4);
    EXPECT_EQ(in___FilterUpdateRegistrations(f.get()), 1);

    // With a stack: each stack update uses the registration up and the next run makes it again, so
    // the filter keeps following the stack update after update.
    pb::Ref<IN_STACK> stack = loopbackStack();
    pb::Ref<IN_FILTER_OPTIONS> withStack = literal({{"192.0.2.1", -1, -1}});
    inFilterOptionsSetStack(&withStack, stack.get());
    pb::Ref<IN_FILTER> g(inFilterCreate(withStack.get(), nullptr));
    EXPECT_GE(in___FilterUpdateRegistrations(g.get()), 2); // the observer and the stack
    for (int i = 0; i < 3; ++i) {
        const PB_INT before = in___FilterUpdateRegistrations(g.get());
        pb::Ref<IN_OPTIONS> same(inStackOptions(stack.get()));
        pb::Ref<IN_OPTIONS> copy(inOptionsCreateFrom(same.get()));
        inStackSetOptions(stack.get(), copy.get()); // the stack's run asserts its update signal
        ASSERT_TRUE(registrationsPass(g.get(), before)) << "update " << i << " did not reach the filter";
    }
    pb::Ref<IN_ADDRESS> own(inStackAddress(stack.get()));
    ASSERT_TRUE(own);
    EXPECT_TRUE(inFilterCheck(g.get(), own.get()));
}

pb::Ref<PB_STORE> json(const char *t)
{
    pb::Ref<PB_STORE> s(pbStoreTryDecodeJsonCstr(t, -1, nullptr));
    EXPECT_TRUE(s) << t;
    return s;
}

TEST(InFilter, ThroughTheConfigurationSystemWithANamedStack)
{
    PB_STRING *error = nullptr;
    ASSERT_TRUE(csConfigurationTrySetObjectCstr(
        "filterA", "IN_FILTER",
        json(R"({"entries":{"0":{"host":"192.0.2.0","flags":"IN_FILTER_ENTRY_FLAG_ADDRESS","addressMatchingBits":"24"}},)"
             R"("stackName":"stackA"})").get(),
        &error))
        << text(error);
    pb::Ref<IN_FILTER> f(inFilterFrom(csConfigurationObjectCstr("filterA")));
    ASSERT_TRUE(f);
    EXPECT_EQ(take(pbStoreEncodeJson(pb::Ref<PB_STORE>(csConfigurationObjectConfig(str("filterA").get(), CS_CONFIG_FLAG_STORE_DEFAULTS)).get(), PB_FALSE)),
              R"({"entries":{"0":{"host":"192.0.2.0","flags":"IN_FILTER_ENTRY_FLAG_ADDRESS","addressMatchingBits":"24","dnsSrvPrefixes":{}}},)"
              R"("stackName":"stackA","stackAddressPermitted":"true","rebuildInterval":"600000"})");
    expectDecisions(f.get(), {"192.0.2.9"}, {"127.0.0.1"}, "no stack yet");

    // The named stack appears: the filter follows it and allows its address.
    Waiter w(f.get());
    ASSERT_TRUE(csConfigurationTrySetObjectCstr("stackA", "IN_STACK",
                                                json(R"({"flags":"IN_FLAG_LOOPBACK_ONLY","addressVersion":"IN_ADDRESS_VERSION_4"})").get(),
                                                &error))
        << text(error);
    ASSERT_TRUE(w.wait(5000));
    pb::Ref<IN_STACK> stack(inStackFrom(csConfigurationObjectCstr("stackA")));
    pb::Ref<IN_ADDRESS> own(inStackAddress(stack.get()));
    ASSERT_TRUE(own);
    EXPECT_TRUE(inFilterCheck(f.get(), own.get()));
    EXPECT_TRUE(in___FilterCheckLiteral(f.get(), own.get()));
    EXPECT_TRUE(csConfigurationDelObjectCstr("filterA"));
    EXPECT_TRUE(csConfigurationDelObjectCstr("stackA"));
}

// Addresses drawn from a few small pools so that sets and probes meet often.
pb::Ref<IN_ADDRESS> randomAddress(std::mt19937 &rng)
{
    static const char *const bases[] = {"192.0.2.0", "198.51.100.0", "0.0.0.0", "255.255.255.0", "2001:db8::",
                                        "2001:db8:0:1::", "::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ff00"};
    pb::Ref<IN_ADDRESS> a = addr(bases[rng() % 8]);
    const PB_INT n = inAddressLength(a.get());
    inAddressSetByteAt(&a, n - 1, static_cast<PB_INT>(rng() % 256));
    if (rng() % 4 == 0)
        inAddressSetByteAt(&a, n - 2, static_cast<PB_INT>(rng() % 4));
    return a;
}

pb::Ref<IN_FILTER_OPTIONS> randomOptions(std::mt19937 &rng, int entries)
{
    pb::Ref<IN_FILTER_OPTIONS> o(inFilterOptionsCreate());
    for (int i = 0; i < entries; ++i) {
        pb::Ref<PB_STRING> host(inAddressToStringShrink(randomAddress(rng).get()));
        pb::Ref<IN_FILTER_ENTRY> e(inFilterEntryCreate(host.get()));
        inFilterEntrySetFlags(&e, IN_FILTER_ENTRY_FLAG_ADDRESS);
        static const PB_INT bitChoices[] = {-1, -1, -1, 0, 8, 23, 24, 25, 30, 31, 32, 33, 64, 120, 127, 128, 129, 1000};
        const PB_INT bits = bitChoices[rng() % (sizeof bitChoices / sizeof bitChoices[0])];
        if (bits >= 0 && (bits != 0 || rng() % 8 == 0))
            inFilterEntrySetAddressMatchingBits(&e, bits);
        if (rng() % 10 == 0)
            inFilterEntrySetAddressVersion(&e, static_cast<PB_INT>(rng() % 2));
        inFilterOptionsAppendEntry(&o, e.get());
    }
    return o;
}

TEST(InFilter, LockFreeCheckDecidesLikeTheLiteralWalk)
{
    std::mt19937 rng(20240611);
    int allowed = 0, probes = 0;
    for (int round = 0; round < 60; ++round) {
        pb::Ref<IN_FILTER> f(inFilterCreate(randomOptions(rng, 1 + round % 40).get(), nullptr));
        for (int i = 0; i < 400; ++i, ++probes) {
            pb::Ref<IN_ADDRESS> a = randomAddress(rng);
            const bool literalAnswer = in___FilterCheckLiteral(f.get(), a.get());
            ASSERT_EQ(inFilterCheck(f.get(), a.get()), literalAnswer) << "round " << round << ": " << invalues::objText(a.get());
            allowed += literalAnswer;
        }
    }
    // Both answers occur often enough for the comparison to mean something.
    EXPECT_GT(allowed, probes / 20);
    EXPECT_LT(allowed, probes - probes / 20);
}

TEST(InFilter, ChecksDuringReplacementSeeOneSetOrTheOther)
{
    pb::Ref<IN_FILTER_OPTIONS> a = literal({{"192.0.2.1", -1, -1}});
    pb::Ref<IN_FILTER_OPTIONS> b = literal({{"198.51.100.1", -1, -1}});
    pb::Ref<IN_FILTER> f(inFilterCreate(a.get(), nullptr));
    pb::Ref<IN_ADDRESS> inA = addr("192.0.2.1"), inB = addr("198.51.100.1"), neither = addr("203.0.113.1");
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> checkers;
    for (int t = 0; t < 4; ++t)
        checkers.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                // Sets are swapped whole: an address of neither set is never allowed, and reading
                // a set that is being retired must not touch freed memory (the sanitizers see it).
                (void)inFilterCheck(f.get(), inA.get());
                (void)inFilterCheck(f.get(), inB.get());
                if (inFilterCheck(f.get(), neither.get()))
                    wrong.fetch_add(1);
            }
        });
    for (int i = 0; i < 50; ++i) {
        Waiter w(f.get());
        inFilterSetOptions(f.get(), i % 2 ? a.get() : b.get());
        ASSERT_TRUE(w.wait(5000));
        EXPECT_EQ(inFilterCheck(f.get(), inB.get()), i % 2 == 0);
    }
    stop = true;
    for (auto &t : checkers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
