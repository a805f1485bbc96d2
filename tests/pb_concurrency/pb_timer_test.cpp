#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <random>
#include <thread>
#include <vector>

#include "concurrency_fixture.hpp"
#include "pb/pb_barrier.h"
#include "pb/pb_timer.h"

using test::eventually;
using Clock = std::chrono::steady_clock;

namespace {

struct TimedProcess {
    std::atomic<int> runs{0};
    std::atomic<int64_t> firstRunAt{0};
    pb::Ref<PB_PROCESS> proc = test::process([this] {
        int64_t zero = 0;
        firstRunAt.compare_exchange_strong(zero, Clock::now().time_since_epoch().count());
        runs.fetch_add(1);
    });
    ~TimedProcess() { pbProcessHalt(proc.get()); pb___ProcessEndWait(proc.get()); }
};

TEST(PbTimer, FiresOnceAfterTheDelay)
{
    TimedProcess tp;
    pb::Ref<PB_TIMER> t(pbTimerCreate(tp.proc.get()));
    EXPECT_FALSE(pbTimerScheduled(t.get()));
    const auto start = Clock::now();
    pbTimerSchedule(t.get(), 50);
    EXPECT_TRUE(pbTimerScheduled(t.get()));
    ASSERT_TRUE(eventually([&] { return tp.runs.load() == 1; }));
    EXPECT_GE(Clock::time_point(Clock::duration(tp.firstRunAt.load())) - start, std::chrono::milliseconds(50));
    EXPECT_FALSE(pbTimerScheduled(t.get()));
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(tp.runs.load(), 1);
}

TEST(PbTimer, RescheduleReplacesTheEarlierTime)
{
    TimedProcess tp;
    pb::Ref<PB_TIMER> t(pbTimerCreate(tp.proc.get()));
    const auto start = Clock::now();
    pbTimerSchedule(t.get(), 30);
    pbTimerSchedule(t.get(), 150);
    ASSERT_TRUE(eventually([&] { return tp.runs.load() == 1; }));
    EXPECT_GE(Clock::time_point(Clock::duration(tp.firstRunAt.load())) - start, std::chrono::milliseconds(150));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(tp.runs.load(), 1);
}

TEST(PbTimer, UnscheduleAndFreeDisarm)
{
    TimedProcess tp;
    pb::Ref<PB_TIMER> a(pbTimerCreate(tp.proc.get()));
    pbTimerSchedule(a.get(), 20);
    pbTimerUnschedule(a.get());
    EXPECT_FALSE(pbTimerScheduled(a.get()));
    PB_TIMER *b = pbTimerCreate(tp.proc.get());
    pbTimerSchedule(b, 20);
    pbObjRelease(b);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(tp.runs.load(), 0);
}

TEST(PbTimer, ManyTimersFireInDeadlineOrder)
{
    std::mutex m;
    std::vector<int> order;
    std::vector<pb::Ref<PB_PROCESS>> procs;
    std::vector<pb::Ref<PB_TIMER>> timers;
    const int delays[] = {90, 10, 50, 70, 30};
    auto d = test::domain(1); // one worker, so runs happen in the order they were scheduled
    for (int delay : delays) {
        procs.push_back(test::process([&m, &order, delay] {
            std::lock_guard<std::mutex> lock(m);
            order.push_back(delay);
        }, d.get()));
        timers.emplace_back(pbTimerCreate(procs.back().get()));
        pbTimerSchedule(timers.back().get(), delay);
    }
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> lock(m);
        return order.size() == 5;
    }));
    EXPECT_EQ(order, (std::vector<int>{10, 30, 50, 70, 90}));
    for (auto &p : procs)
        pbProcessHalt(p.get());
}

// Delays that reach the arithmetic edges: negative ones fire at once, huge ones are capped, not wrapped.
TEST(PbTimer, DelaysAtTheEdges)
{
    struct Row {
        PB_INT ms;
        bool fires;
    };
    const Row rows[] = {{-1, true}, {-1000000, true}, {INT64_MIN, true}, {0, true},
                        {INT64_MAX, false}, {1000000000000, false}, {INT64_MAX / 1000000 + 1, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.ms);
        TimedProcess tp;
        pb::Ref<PB_TIMER> t(pbTimerCreate(tp.proc.get()));
        pbTimerSchedule(t.get(), row.ms);
        if (row.fires) {
            ASSERT_TRUE(eventually([&] { return tp.runs.load() == 1; }));
            EXPECT_FALSE(pbTimerScheduled(t.get()));
        } else {
            // A wrapped deadline would lie in the past and fire with the next timer of the shard.
            TimedProcess probe;
            pb::Ref<PB_TIMER> p(pbTimerCreate(probe.proc.get()));
            pbTimerSchedule(p.get(), 5);
            ASSERT_TRUE(eventually([&] { return probe.runs.load() == 1; }));
            EXPECT_EQ(tp.runs.load(), 0);
            EXPECT_TRUE(pbTimerScheduled(t.get()));
        }
    }
}

// Moving the earliest deadline forward must wake a timer thread that sleeps for a later one.
TEST(PbTimer, RearmEarlierWakesTheSleepingThread)
{
    TimedProcess far, tp, fence;
    pb::Ref<PB_TIMER> f(pbTimerCreate(far.proc.get()));
    pb::Ref<PB_TIMER> t(pbTimerCreate(tp.proc.get()));
    pb::Ref<PB_TIMER> n(pbTimerCreate(fence.proc.get())); // same creating thread, same shard
    pbTimerSchedule(f.get(), 3600 * 1000);
    pbTimerSchedule(t.get(), 3600 * 1000);
    // After this fire the thread goes back to sleep for the hour.
    pbTimerSchedule(n.get(), 1);
    ASSERT_TRUE(eventually([&] { return fence.runs.load() == 1; }));
    const auto start = Clock::now();
    pbTimerSchedule(t.get(), 20);
    ASSERT_TRUE(eventually([&] { return tp.runs.load() == 1; }));
    EXPECT_GE(Clock::time_point(Clock::duration(tp.firstRunAt.load())) - start, std::chrono::milliseconds(20));
    EXPECT_EQ(far.runs.load(), 0);
    EXPECT_TRUE(pbTimerScheduled(f.get()));
}

// Threads create and arm timers, re-arm some earlier or later and disarm others; every armed timer
// fires once, the disarmed never, and timers of one creating thread (one shard) run in the order of
// their final deadlines.
TEST(PbTimer, ManyTimersFromManyThreadsFireOnceInDeadlineOrderPerShard)
{
    constexpr int kThreads = 8, kPerThread = 150;
    constexpr int kAll = kThreads * kPerThread;
    struct Slot {
        std::atomic<int> runs{0};
        std::atomic<int64_t> seq{-1};
        Clock::time_point lo, hi; // the final deadline lies between them
        bool disarmed = false;
    };
    std::vector<Slot> slots(kAll);
    std::atomic<int64_t> seq{0};
    std::atomic<int> expectedRuns{0}, runs{0};
    auto d = test::domain(1); // runs happen in the order the timer threads schedule them
    std::vector<pb::Ref<PB_PROCESS>> procs;
    for (int i = 0; i < kAll; ++i)
        procs.push_back(test::process([&, i] {
            slots[(size_t)i].seq = seq.fetch_add(1);
            slots[(size_t)i].runs.fetch_add(1);
            runs.fetch_add(1);
        }, d.get()));
    std::vector<pb::Ref<PB_TIMER>> timers(kAll);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&, k] {
            std::mt19937 rng((unsigned)k + 1);
            auto arm = [&](int i, PB_INT ms) {
                Slot &s = slots[(size_t)i];
                s.lo = Clock::now() + std::chrono::milliseconds(ms);
                pbTimerSchedule(timers[(size_t)i].get(), ms);
                s.hi = Clock::now() + std::chrono::milliseconds(ms);
            };
            const int base = k * kPerThread;
            for (int i = base; i < base + kPerThread; ++i)
                timers[(size_t)i].reset(pbTimerCreate(procs[(size_t)i].get()));
            for (int i = base; i < base + kPerThread; ++i)
                arm(i, 60 + (PB_INT)(rng() % 200));
            for (int i = base; i < base + kPerThread; i += 3)
                arm(i, 60 + (PB_INT)(rng() % 200)); // earlier or later than before
            for (int i = base + 1; i < base + kPerThread; i += 7) {
                EXPECT_TRUE(pbTimerScheduled(timers[(size_t)i].get()));
                pbTimerUnschedule(timers[(size_t)i].get());
                slots[(size_t)i].disarmed = true;
            }
            int expected = 0;
            for (int i = base; i < base + kPerThread; ++i)
                expected += slots[(size_t)i].disarmed ? 0 : 1;
            expectedRuns.fetch_add(expected);
        });
    for (auto &t : threads)
        t.join();
    ASSERT_TRUE(eventually([&] { return runs.load() >= expectedRuns.load(); }));
    // Every deadline has passed: a disarmed timer left in a heap would fire before this one.
    TimedProcess sentinel;
    pb::Ref<PB_TIMER> st(pbTimerCreate(sentinel.proc.get()));
    pbTimerSchedule(st.get(), 50);
    ASSERT_TRUE(eventually([&] { return sentinel.runs.load() == 1; }));
    int wrongCount = 0, outOfOrder = 0;
    for (int k = 0; k < kThreads; ++k) {
        std::vector<const Slot *> fired;
        for (int i = k * kPerThread; i < (k + 1) * kPerThread; ++i) {
            const Slot &s = slots[(size_t)i];
            if (s.runs.load() != (s.disarmed ? 0 : 1))
                ++wrongCount;
            if (!s.disarmed)
                fired.push_back(&s);
        }
        std::sort(fired.begin(), fired.end(), [](const Slot *a, const Slot *b) { return a->seq < b->seq; });
        for (size_t a = 0; a < fired.size(); ++a)
            for (size_t b = a + 1; b < fired.size(); ++b)
                if (fired[b]->hi < fired[a]->lo) // b ran later although its deadline was surely earlier
                    ++outOfOrder;
    }
    EXPECT_EQ(wrongCount, 0);
    EXPECT_EQ(outOfOrder, 0);
    for (auto &p : procs)
        pbProcessHalt(p.get());
    for (auto &p : procs)
        pb___ProcessEndWait(p.get());
}

} // namespace
