#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <vector>

#include "concurrency_fixture.hpp"
#include "pb/pb_alert.h"
#include "pb/pb_alertable.h"
#include "pb/pb_barrier.h"
#include "pb/pb_signal.h"
#include "pb/pb_signalable.h"

using test::eventually;

namespace {

struct CountingProcess {
    std::atomic<int> runs{0};
    pb::Ref<PB_PROCESS> proc = test::process([this] { runs.fetch_add(1); });
    ~CountingProcess() { pbProcessHalt(proc.get()); pb___ProcessEndWait(proc.get()); }
    // Waits until the count reaches n and stays there a little while.
    int settle(int n)
    {
        eventually([&] { return runs.load() >= n; });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return runs.load();
    }
};

TEST(PbSignal, AssertNotifiesEachSignalableOnceAndStaysAsserted)
{
    CountingProcess a, b;
    pb::Ref<PB_SIGNAL> sig(pbSignalCreate());
    pb::Ref<PB_SIGNALABLE> sa(pbSignalableCreateWithProcess(a.proc.get()));
    pb::Ref<PB_SIGNALABLE> sb(pbSignalableCreateWithProcess(b.proc.get()));
    pbSignalAddSignalable(sig.get(), sa.get());
    pbSignalAddSignalable(sig.get(), sa.get()); // a second add of the same one is still one notification
    pbSignalAddSignalable(sig.get(), sb.get());
    EXPECT_FALSE(pbSignalAsserted(sig.get()));
    EXPECT_EQ(a.settle(0), 0);

    pbSignalAssert(sig.get());
    pbSignalAssert(sig.get());
    EXPECT_TRUE(pbSignalAsserted(sig.get()));
    EXPECT_EQ(a.settle(1), 1);
    EXPECT_EQ(b.settle(1), 1);
}

TEST(PbSignal, ASignalableAddedAfterTheAssertionFiresAtOnceAndIsNotKept)
{
    pb::Ref<PB_SIGNAL> sig(pbSignalCreate());
    pbSignalAssert(sig.get());
    pb::Ref<PB_BARRIER> bar(pbBarrierCreate(PB_TRUE));
    pb::Ref<PB_SIGNALABLE> s(pbSignalableCreateWithBarrier(bar.get()));
    const PB_INT before = pbObjRefCount(s.get());
    pbSignalAddSignalable(sig.get(), s.get());
    EXPECT_FALSE(pbBarrierBlocked(bar.get())); // synchronously, on the adding thread
    EXPECT_EQ(pbObjRefCount(s.get()), before);
}

TEST(PbSignal, ADeletedSignalableIsNotNotified)
{
    CountingProcess a;
    pb::Ref<PB_SIGNAL> sig(pbSignalCreate());
    pb::Ref<PB_SIGNALABLE> s(pbSignalableCreateWithProcess(a.proc.get()));
    pbSignalAddSignalable(sig.get(), s.get());
    pbSignalDelSignalable(sig.get(), s.get());
    pbSignalDelSignalable(sig.get(), s.get()); // not there any more: nothing happens
    pbSignalAssert(sig.get());
    EXPECT_EQ(a.settle(0), 0);
}

TEST(PbSignal, BarriersAddedToASignalOpenOnAssertion)
{
    pb::Ref<PB_SIGNAL> sig(pbSignalCreate());
    pb::Ref<PB_BARRIER> kept(pbBarrierCreate(PB_TRUE)), removed(pbBarrierCreate(PB_TRUE));
    pbSignalAddBarrier(sig.get(), kept.get());
    pbSignalAddBarrier(sig.get(), removed.get());
    pbSignalDelBarrier(sig.get(), removed.get());
    std::thread asserter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pbSignalAssert(sig.get());
    });
    EXPECT_TRUE(pbBarrierPassTimed(kept.get(), 5000));
    asserter.join();
    EXPECT_TRUE(pbBarrierBlocked(removed.get()));
    pb::Ref<PB_BARRIER> late(pbBarrierCreate(PB_TRUE));
    pbSignalAddBarrier(sig.get(), late.get());
    EXPECT_FALSE(pbBarrierBlocked(late.get()));
}

TEST(PbSignal, ConcurrentAddsAndAssertLoseNoNotification)
{
    // Whether an add lands before or after the assertion, its barrier must end up open.
    for (int round = 0; round < 50; ++round) {
        pb::Ref<PB_SIGNAL> sig(pbSignalCreate());
        std::vector<pb::Ref<PB_BARRIER>> bars;
        for (int i = 0; i < 8; ++i)
            bars.emplace_back(pbBarrierCreate(PB_TRUE));
        std::vector<std::thread> adders;
        for (int i = 0; i < 8; ++i)
            adders.emplace_back([&, i] {
                pb::Ref<PB_SIGNALABLE> s(pbSignalableCreateWithBarrier(bars[i].get()));
                pbSignalAddSignalable(sig.get(), s.get());
            });
        pbSignalAssert(sig.get());
        for (auto &t : adders)
            t.join();
        for (auto &b : bars)
            EXPECT_FALSE(pbBarrierBlocked(b.get()));
    }
}

TEST(PbAlert, RegistrationsAreOneShotAndFireAtOnceWhenAlreadySet)
{
    CountingProcess a;
    pb::Ref<PB_ALERT> alert(pbAlertCreate());
    pb::Ref<PB_ALERTABLE> al(pbAlertableCreateWithProcess(a.proc.get()));
    pbAlertAddAlertable(alert.get(), al.get());
    EXPECT_EQ(a.settle(0), 0);
    pbAlertSet(alert.get());
    EXPECT_EQ(a.settle(1), 1);
    pbAlertSet(alert.get()); // the registration was used up
    EXPECT_EQ(a.settle(1), 1);

    pbAlertAddAlertable(alert.get(), al.get()); // already set: fires at once
    EXPECT_EQ(a.settle(2), 2);

    pbAlertUnset(alert.get());
    EXPECT_FALSE(pbAlertIsSet(alert.get()));
    pbAlertAddAlertable(alert.get(), al.get());
    EXPECT_EQ(a.settle(2), 2);
    pbAlertDelAlertable(alert.get(), al.get());
    pbAlertSet(alert.get());
    EXPECT_EQ(a.settle(2), 2);
}

TEST(PbAlert, BarrierAlertablesOpenTheBarrierSynchronously)
{
    pb::Ref<PB_ALERT> alert(pbAlertCreate());
    pb::Ref<PB_BARRIER> bar(pbBarrierCreate(PB_TRUE));
    pb::Ref<PB_ALERTABLE> al(pbAlertableCreateWithBarrier(bar.get()));
    pbAlertAddAlertable(alert.get(), al.get());
    EXPECT_TRUE(pbBarrierBlocked(bar.get()));
    pbAlertSet(alert.get());
    EXPECT_FALSE(pbBarrierBlocked(bar.get()));
}

TEST(PbBarrier, TimedPassTimesOutWhenBlockedAndPassesWhenOpened)
{
    pb::Ref<PB_BARRIER> bar(pbBarrierCreate(PB_TRUE));
    EXPECT_FALSE(pbBarrierPassTimed(bar.get(), 0));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(pbBarrierPassTimed(bar.get(), 60));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(60));

    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pbBarrierUnblock(bar.get());
    });
    const auto t1 = std::chrono::steady_clock::now();
    EXPECT_TRUE(pbBarrierPassTimed(bar.get(), 10000));
    EXPECT_LT(std::chrono::steady_clock::now() - t1, std::chrono::milliseconds(5000));
    opener.join();
    // Open stays open until blocked again.
    EXPECT_TRUE(pbBarrierPassTimed(bar.get(), 0));
    pbBarrierPass(bar.get());
    pbBarrierBlock(bar.get());
    EXPECT_FALSE(pbBarrierPassTimed(bar.get(), 1));
    pb::Ref<PB_BARRIER> open(pbBarrierCreate(PB_FALSE));
    EXPECT_TRUE(pbBarrierPassTimed(open.get(), 0));
}

TEST(PbBarrier, OneUnblockReleasesEveryWaiter)
{
    pb::Ref<PB_BARRIER> bar(pbBarrierCreate(PB_TRUE));
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (pbBarrierPassTimed(bar.get(), 10000))
                passed.fetch_add(1);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(passed.load(), 0);
    pbBarrierUnblock(bar.get());
    for (auto &t : waiters)
        t.join();
    EXPECT_EQ(passed.load(), 4);
}

// Many watchers, each with its own barrier, so that every notification can be told apart. A random
// mix of adds, repeated adds and deletes (some deleted ones come back) runs through both the small
// list and the indexed set; then exactly the ones still added are notified, each once, and every
// reference the set took is given back.
template <class Watcher, class Source>
void manyWatchers(Source *source, Watcher *(*create)(PB_BARRIER *), void (*add)(Source *, Watcher *),
                  void (*del)(Source *, Watcher *), void (*fire)(Source *), uint64_t seed)
{
    std::mt19937_64 rng(seed);
    const int n = 600;
    std::vector<pb::Ref<PB_BARRIER>> bars;
    std::vector<pb::Ref<Watcher>> watchers;
    std::vector<bool> added(n, false);
    for (int i = 0; i < n; ++i) {
        bars.emplace_back(pbBarrierCreate(PB_TRUE));
        watchers.emplace_back(create(bars.back().get()));
    }
    const PB_INT base = pbObjRefCount(watchers[0].get());
    for (int op = 0; op < 4 * n; ++op) {
        // Early ops touch few watchers, so the set stays small for a while before it grows.
        int limit = op < 200 ? 12 : n;
        int i = static_cast<int>(rng() % static_cast<unsigned>(limit));
        if (rng() % 3) {
            add(source, watchers[i].get());
            added[i] = true;
        } else {
            del(source, watchers[i].get());
            added[i] = false;
        }
        ASSERT_EQ(pbObjRefCount(watchers[i].get()), base + (added[i] ? 1 : 0)) << op;
    }
    fire(source);
    int notified = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(pbBarrierBlocked(bars[i].get()), !added[i]) << i;
        EXPECT_EQ(pbObjRefCount(watchers[i].get()), base) << i;
        notified += added[i];
    }
    EXPECT_GT(notified, n / 4);
}

TEST(PbSignal, ManySignalablesAddedAndDeletedAtRandomAreEachNotifiedOnce)
{
    pb::Ref<PB_SIGNAL> sig(pbSignalCreate());
    manyWatchers<PB_SIGNALABLE, PB_SIGNAL>(sig.get(), pbSignalableCreateWithBarrier, pbSignalAddSignalable,
                                           pbSignalDelSignalable, pbSignalAssert, 1);
    // Barriers added directly share the same bookkeeping.
    pb::Ref<PB_SIGNAL> sig2(pbSignalCreate());
    std::vector<pb::Ref<PB_BARRIER>> bars;
    for (int i = 0; i < 100; ++i) {
        bars.emplace_back(pbBarrierCreate(PB_TRUE));
        pbSignalAddBarrier(sig2.get(), bars.back().get());
    }
    for (int i = 0; i < 100; i += 2)
        pbSignalDelBarrier(sig2.get(), bars[static_cast<size_t>(i)].get());
    pbSignalAssert(sig2.get());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(pbBarrierBlocked(bars[static_cast<size_t>(i)].get()), i % 2 == 0) << i;
}

TEST(PbAlert, ManyAlertablesAddedAndDeletedAtRandomAreEachAlertedOnce)
{
    pb::Ref<PB_ALERT> alert(pbAlertCreate());
    manyWatchers<PB_ALERTABLE, PB_ALERT>(alert.get(), pbAlertableCreateWithBarrier, pbAlertAddAlertable,
                                         pbAlertDelAlertable, pbAlertSet, 2);
    // The alert is reusable: unset, a second round of registrations behaves the same.
    pbAlertUnset(alert.get());
    manyWatchers<PB_ALERTABLE, PB_ALERT>(alert.get(), pbAlertableCreateWithBarrier, pbAlertAddAlertable,
                                         pbAlertDelAlertable, pbAlertSet, 3);
}

TEST(PbSignal, ThreadsAddingAndDeletingTheirOwnSignalablesLoseNone)
{
    // Each thread adds its own watchers and deletes every third again while the others do the same;
    // after the assertion exactly the kept ones are open.
    pb::Ref<PB_SIGNAL> sig(pbSignalCreate());
    const int threads = 4, each = 200;
    std::vector<pb::Ref<PB_BARRIER>> bars;
    std::vector<pb::Ref<PB_SIGNALABLE>> watchers;
    for (int i = 0; i < threads * each; ++i) {
        bars.emplace_back(pbBarrierCreate(PB_TRUE));
        watchers.emplace_back(pbSignalableCreateWithBarrier(bars.back().get()));
    }
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = t * each; i < (t + 1) * each; ++i)
                pbSignalAddSignalable(sig.get(), watchers[static_cast<size_t>(i)].get());
            for (int i = t * each; i < (t + 1) * each; i += 3)
                pbSignalDelSignalable(sig.get(), watchers[static_cast<size_t>(i)].get());
        });
    for (auto &w : workers)
        w.join();
    pbSignalAssert(sig.get());
    for (int i = 0; i < threads * each; ++i)
        EXPECT_EQ(pbBarrierBlocked(bars[static_cast<size_t>(i)].get()), (i % each) % 3 == 0) << i;
}

} // namespace
