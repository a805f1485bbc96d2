// The scheduler under load: the process guarantees with schedules from outside threads and from
// process functions at once, halt racing schedule, work held up behind a long run, fairness against
// processes that keep themselves or each other busy, and the batch schedule.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "concurrency_fixture.hpp"
#include "pb/pb_barrier.h"
#include "pb/pb_process.h"
#include "pb/pb_process_domain.h"

using test::eventually;
using Clock = std::chrono::steady_clock;

namespace {

// Per-process bookkeeping for the stress test.
struct Tracked {
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int64_t> generation{0}; // bumped before each schedule
    std::atomic<int64_t> seen{-1};      // generation read when a run started
    std::atomic<int64_t> runs{0};
};

TEST(PbProcessScheduler, EightWorkersKeepEveryGuaranteeUnderMixedSchedules)
{
    constexpr int kProcs = 48;
    auto d = test::domain(8);
    std::vector<std::unique_ptr<Tracked>> st;
    for (int i = 0; i < kProcs; ++i)
        st.push_back(std::make_unique<Tracked>());
    std::vector<pb::Ref<PB_PROCESS>> ps(kProcs);
    std::atomic<bool> stop{false};
    auto schedule = [&](int k) {
        st[(size_t)k]->generation.fetch_add(1);
        pbProcessSchedule(ps[(size_t)k].get());
    };
    for (int i = 0; i < kProcs; ++i)
        ps[(size_t)i] = test::process([&, i] {
            Tracked &t = *st[(size_t)i];
            if (t.inside.fetch_add(1) != 0)
                t.overlaps.fetch_add(1);
            t.seen = t.generation.load();
            t.runs.fetch_add(1);
            // From inside: hand on to one or two others (LIFO slot and FIFO), sometimes itself.
            if (!stop.load()) {
                schedule((i + 1) % kProcs);
                if (i % 3 == 0)
                    schedule((i * 7 + 5) % kProcs);
                if (i % 5 == 0)
                    schedule(i);
            }
            t.inside.fetch_sub(1);
        }, d.get());

    std::vector<std::thread> outside;
    for (int t = 0; t < 3; ++t)
        outside.emplace_back([&, t] {
            std::mt19937 rng((unsigned)t);
            const auto end = Clock::now() + std::chrono::milliseconds(250);
            std::vector<PB_PROCESS *> batch;
            while (Clock::now() < end) {
                if (t == 0) {
                    batch.clear();
                    for (int k = 0; k < 8; ++k) {
                        const int j = (int)(rng() % kProcs);
                        st[(size_t)j]->generation.fetch_add(1);
                        batch.push_back(ps[(size_t)j].get());
                    }
                    pb___ProcessScheduleBatch(batch.data(), (PB_INT)batch.size());
                } else {
                    schedule((int)(rng() % kProcs));
                }
            }
        });
    for (auto &t : outside)
        t.join();
    stop = true;
    // One last schedule each: every process must then run once more after the last generation.
    for (int i = 0; i < kProcs; ++i)
        schedule(i);
    for (int i = 0; i < kProcs; ++i) {
        Tracked &t = *st[(size_t)i];
        EXPECT_TRUE(eventually([&] { return t.seen.load() == t.generation.load() && t.inside.load() == 0; }))
            << "process " << i << " lost a schedule: saw " << t.seen.load() << " of " << t.generation.load();
        EXPECT_EQ(t.overlaps.load(), 0) << "process " << i << " ran on two threads at once";
        EXPECT_GT(t.runs.load(), 0);
    }
    for (auto &p : ps)
        pbProcessHalt(p.get());
    for (auto &p : ps)
        pb___ProcessEndWait(p.get());
}

TEST(PbProcessScheduler, NoRunStartsAfterHaltReturnsAndEndWaitCoversTheRunInProgress)
{
    auto d = test::domain(8);
    const auto end = Clock::now() + std::chrono::milliseconds(300);
    int rounds = 0;
    while (Clock::now() < end && rounds < 2000) {
        ++rounds;
        std::atomic<bool> haltReturned{false}, endWaitReturned{false};
        std::atomic<int> lateStarts{0}, inside{0}, runsAfterEnd{0}, freed{0};
        std::atomic<PB_PROCESS *> self{nullptr};
        auto p = test::process([&] {
            inside.fetch_add(1);
            if (haltReturned.load())
                lateStarts.fetch_add(1);
            if (endWaitReturned.load())
                runsAfterEnd.fetch_add(1);
            pbProcessSchedule(self.load()); // keeps a rerun pending while halt comes in
            inside.fetch_sub(1);
        }, d.get(), &freed);
        self = p.get();
        std::atomic<bool> go{false};
        std::vector<std::thread> ts;
        for (int t = 0; t < 2; ++t)
            ts.emplace_back([&] {
                while (!go.load()) {
                }
                for (int i = 0; i < 50; ++i)
                    pbProcessSchedule(p.get());
            });
        go = true;
        if (rounds % 2)
            std::this_thread::yield();
        pbProcessHalt(p.get());
        haltReturned = true;
        EXPECT_TRUE(pbProcessHalted(p.get()));
        pb___ProcessEndWait(p.get());
        EXPECT_EQ(inside.load(), 0) << "EndWait returned during a run";
        endWaitReturned = true;
        for (auto &t : ts)
            t.join();
        pbProcessSchedule(p.get());
        // A run already under way when halt came may read the flag only afterwards; its pending rerun
        // and every later schedule must not give another run.
        EXPECT_LE(lateStarts.load(), 1) << "round " << rounds;
        EXPECT_TRUE(eventually([&] { return freed.load() == 1; })) << "the object outlived the halt";
        EXPECT_EQ(runsAfterEnd.load(), 0);
        if (lateStarts.load() > 1 || freed.load() != 1)
            break;
    }
}

// A process that blocks in its function while work waits behind it on its own worker: the other
// workers take that work, the LIFO slot's entry included.
TEST(PbProcessScheduler, WorkQueuedBehindALongRunIsTakenByIdleWorkers)
{
    for (PB_INT threads : {2, 4}) {
        auto d = test::domain(threads);
        constexpr int kQueued = 5;
        pb::Ref<PB_BARRIER> allRan(pbBarrierCreate(PB_TRUE));
        std::atomic<int> ran{0};
        std::vector<pb::Ref<PB_PROCESS>> queued;
        for (int i = 0; i < kQueued; ++i)
            queued.push_back(test::process([&] {
                if (ran.fetch_add(1) + 1 == kQueued)
                    pbBarrierUnblock(allRan.get());
            }, d.get()));
        std::atomic<bool> sawAll{false};
        auto blocker = test::process([&] {
            for (auto &q : queued)
                pbProcessSchedule(q.get()); // from a worker: onto this worker's own queue
            sawAll = pbBarrierPassTimed(allRan.get(), 5000);
        }, d.get());
        pbProcessSchedule(blocker.get());
        EXPECT_TRUE(eventually([&] { return sawAll.load(); })) << threads << " workers: " << ran.load() << " of "
                                                               << kQueued << " ran while the blocker waited";
        pbProcessHalt(blocker.get());
        pb___ProcessEndWait(blocker.get());
        for (auto &q : queued) {
            pbProcessHalt(q.get());
            pb___ProcessEndWait(q.get());
        }
    }
}

// Processes that keep the only worker busy forever (rescheduling themselves, or handing on to each
// other from the LIFO slot) do not starve others, whether those are scheduled from outside or from a
// process function.
TEST(PbProcessScheduler, BusyLoopsOnOneWorkerDoNotStarveOthers)
{
    enum class Hog { SelfReschedule, HandOffPair };
    enum class From { Outside, Inside };
    struct Case {
        Hog hog;
        From from;
    };
    for (Case c : {Case{Hog::SelfReschedule, From::Outside}, Case{Hog::SelfReschedule, From::Inside},
                   Case{Hog::HandOffPair, From::Outside}, Case{Hog::HandOffPair, From::Inside}}) {
        auto d = test::domain(1);
        std::atomic<bool> stop{false};
        std::atomic<int> victimRuns{0};
        std::atomic<int64_t> hogRuns{0};
        std::atomic<PB_PROCESS *> a{nullptr}, b{nullptr}, victim{nullptr};
        auto victimProc = test::process([&] { victimRuns.fetch_add(1); }, d.get());
        victim = victimProc.get();
        auto pa = test::process([&] {
            const int64_t n = hogRuns.fetch_add(1);
            if (stop.load())
                return;
            if (c.from == From::Inside && n == 100)
                pbProcessSchedule(victim.load());
            pbProcessSchedule(c.hog == Hog::SelfReschedule ? a.load() : b.load());
        }, d.get());
        auto pbp = test::process([&] {
            hogRuns.fetch_add(1);
            if (!stop.load())
                pbProcessSchedule(a.load());
        }, d.get());
        a = pa.get();
        b = pbp.get();
        pbProcessSchedule(pa.get());
        ASSERT_TRUE(eventually([&] { return hogRuns.load() > 200; }));
        if (c.from == From::Outside)
            pbProcessSchedule(victimProc.get());
        EXPECT_TRUE(eventually([&] { return victimRuns.load() == 1; }, std::chrono::milliseconds(3000)))
            << "hog " << (int)c.hog << " from " << (int)c.from;
        stop = true;
        for (auto *p : {pa.get(), pbp.get(), victimProc.get()}) {
            pbProcessHalt(p);
            pb___ProcessEndWait(p);
        }
    }
}

// Occupies the only worker of a one-thread domain until released.
struct Blocker {
    pb::Ref<PB_BARRIER> started{pbBarrierCreate(PB_TRUE)};
    pb::Ref<PB_BARRIER> release{pbBarrierCreate(PB_TRUE)};
    pb::Ref<PB_PROCESS> proc;
    explicit Blocker(PB_PROCESS_DOMAIN *d)
    {
        proc.reset(test::process([this] {
            pbBarrierUnblock(started.get());
            pbBarrierPassTimed(release.get(), 10000);
        }, d).detach());
        pbProcessSchedule(proc.get());
        EXPECT_TRUE(pbBarrierPassTimed(started.get(), 5000));
    }
    void let() { pbBarrierUnblock(release.get()); }
    ~Blocker()
    {
        pbProcessHalt(proc.get());
        let();
        pb___ProcessEndWait(proc.get());
    }
};

TEST(PbProcessScheduler, BatchMergesDuplicatesSkipsNullsAndHaltedAndSpansDomains)
{
    auto d1 = test::domain(1), d2 = test::domain(2);
    std::atomic<int> runsA{0}, runsB{0}, runsHalted{0}, runsOther{0};
    auto a = test::process([&] { runsA.fetch_add(1); }, d1.get());
    auto b = test::process([&] { runsB.fetch_add(1); }, d1.get());
    auto halted = test::process([&] { runsHalted.fetch_add(1); }, d1.get());
    auto other = test::process([&] { runsOther.fetch_add(1); }, d2.get());
    pbProcessHalt(halted.get());
    {
        Blocker busy(d1.get());
        PB_PROCESS *batch[] = {a.get(), nullptr, b.get(), halted.get(), other.get(), a.get(), b.get(), a.get()};
        pb___ProcessScheduleBatch(batch, (PB_INT)(sizeof batch / sizeof batch[0]));
        // The other domain is not held up by the blocked one.
        EXPECT_TRUE(eventually([&] { return runsOther.load() == 1; }));
        EXPECT_EQ(runsA.load(), 0);
        busy.let();
        EXPECT_TRUE(eventually([&] { return runsA.load() == 1 && runsB.load() == 1; }));
    }
    // A fence through the one-worker domain: once it ran, nothing queued before it is still pending.
    std::atomic<bool> fenced{false};
    auto fence = test::process([&] { fenced = true; }, d1.get());
    pbProcessSchedule(fence.get());
    ASSERT_TRUE(eventually([&] { return fenced.load(); }));
    EXPECT_EQ(runsA.load(), 1);
    EXPECT_EQ(runsB.load(), 1);
    EXPECT_EQ(runsHalted.load(), 0);
    EXPECT_EQ(runsOther.load(), 1);
    pb___ProcessScheduleBatch(nullptr, 0);
    for (auto *p : {a.get(), b.get(), other.get(), fence.get()}) {
        pbProcessHalt(p);
        pb___ProcessEndWait(p);
    }
}

// Outside schedules on a one-worker domain keep their order, also when they outnumber what a worker
// takes from the shared queue at once.
TEST(PbProcessScheduler, OutsideSchedulesOnOneWorkerRunInOrder)
{
    constexpr int kProcs = 600;
    auto d = test::domain(1);
    std::atomic<int> next{0}, outOfOrder{0};
    std::vector<pb::Ref<PB_PROCESS>> ps;
    for (int i = 0; i < kProcs; ++i)
        ps.push_back(test::process([&, i] {
            if (next.fetch_add(1) != i)
                outOfOrder.fetch_add(1);
        }, d.get()));
    {
        Blocker busy(d.get());
        for (int i = 0; i < kProcs / 2; ++i)
            pbProcessSchedule(ps[(size_t)i].get());
        busy.let();
        // The rest while the worker drains the first half.
        std::vector<PB_PROCESS *> rest;
        for (int i = kProcs / 2; i < kProcs; ++i)
            rest.push_back(ps[(size_t)i].get());
        pb___ProcessScheduleBatch(rest.data(), (PB_INT)rest.size());
        EXPECT_TRUE(eventually([&] { return next.load() == kProcs; }));
    }
    EXPECT_EQ(outOfOrder.load(), 0);
    for (auto &p : ps)
        pbProcessHalt(p.get());
}

// Freeing a domain whose workers are parked, spinning or just woken ends all of its threads.
TEST(PbProcessScheduler, DomainsComeAndGoWhileTheirWorkersSearch)
{
    for (int round = 0; round < 20; ++round) {
        auto d = test::domain(1 + round % 4);
        std::atomic<int> runs{0};
        auto p = test::process([&] { runs.fetch_add(1); }, d.get());
        pbProcessSchedule(p.get());
        ASSERT_TRUE(eventually([&] { return runs.load() == 1; }));
        pbProcessHalt(p.get());
        pb___ProcessEndWait(p.get());
    }
}

// A thief that took a long run's LIFO entry and then parked is woken for the next entry the run
// puts into the empty slot; otherwise that entry waits for the run to end.
TEST(PbProcessScheduler, AnEntryBehindALongRunWhoseLifoWasTakenWakesAParkedWorker)
{
    auto d = test::domain(2);
    std::atomic<int> ran[3] = {{0}, {0}, {0}};
    std::vector<pb::Ref<PB_PROCESS>> q;
    for (int i = 0; i < 3; ++i)
        q.push_back(test::process([&ran, i] { ran[i].fetch_add(1); }, d.get()));
    std::atomic<bool> firstTwo{false}, parked{false}, third{false};
    auto blocker = test::process([&] {
        pbProcessSchedule(q[0].get());
        pbProcessSchedule(q[1].get()); // displaces q[0], which wakes the other worker
        firstTwo = eventually([&] { return ran[0].load() && ran[1].load(); }); // q[1] only by a LIFO steal
        parked = firstTwo && eventually([&] { return pb___ProcessDomainParkedWorkers(d.get()) == 1; });
        if (parked) {
            pbProcessSchedule(q[2].get()); // into the empty slot
            third = eventually([&] { return ran[2].load() != 0; });
        }
    }, d.get());
    pbProcessSchedule(blocker.get());
    EXPECT_TRUE(eventually([&] { return third.load(); }, std::chrono::milliseconds(12000)))
        << "first two ran: " << firstTwo.load() << ", thief parked: " << parked.load();
    pbProcessHalt(blocker.get());
    pb___ProcessEndWait(blocker.get());
    for (auto &p : q) {
        pbProcessHalt(p.get());
        pb___ProcessEndWait(p.get());
    }
}

} // namespace
