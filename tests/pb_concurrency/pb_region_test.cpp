// Regions entered again by threads that already hold them, with writers waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "pb/pb_barrier.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_region.h"
#include "pb_concurrency/concurrency_fixture.hpp"

namespace {

using namespace std::chrono_literals;

// Threads of a test that may deadlock: on failure they are left behind (detached) together with the
// region they wait on, so the test reports instead of hanging.
struct Threads {
    std::vector<std::thread> list;
    PB_REGION *region;
    bool stuck = false;
    explicit Threads(PB_REGION *r) : region(r) { pbObjRetain(r); }
    template <class F>
    void start(F f) { list.emplace_back(std::move(f)); }
    ~Threads()
    {
        for (auto &t : list)
            stuck ? t.detach() : t.join();
        if (!stuck)
            pbObjRelease(region);
    }
};

struct Gate {
    pb::Ref<PB_BARRIER> bar{pbBarrierCreate(PB_TRUE)};
    void open() { pbBarrierUnblock(bar.get()); }
    bool pass() { return pbBarrierPassTimed(bar.get(), 10000); }
};

TEST(PbRegion, ASharedHolderEntersAgainWhileAWriterWaitsAndOthersStillQueueBehindTheWriter)
{
    pb::Ref<PB_REGION> r(pbRegionCreate());
    Gate reenter, leaveOnce, leaveLast;
    std::atomic<bool> holds{false}, reentered{false}, leftOnce{false};
    std::atomic<bool> writerIn{false}, writerOut{false}, otherIn{false}, otherAfterWriter{false};
    Threads threads(r.get()); // last, so that it joins while the gates and flags still exist

    threads.start([&] {
        pbRegionEnterShared(r.get());
        holds = true;
        if (!reenter.pass())
            return;
        pbRegionEnterShared(r.get());
        pbRegionEnterShared(r.get());
        reentered = true;
        if (!leaveOnce.pass())
            return;
        pbRegionLeave(r.get());
        pbRegionLeave(r.get());
        leftOnce = true;
        if (!leaveLast.pass())
            return;
        pbRegionLeave(r.get());
    });
    ASSERT_TRUE(test::eventually([&] { return holds.load(); }));
    threads.start([&] {
        pbRegionEnterExclusive(r.get());
        writerIn = true;
        pbRegionLeave(r.get());
        writerOut = true;
    });
    ASSERT_TRUE(test::eventually([&] { return pb___RegionWaitingWriters(r.get()) == 1; }));

    reenter.open();
    threads.stuck = !test::eventually([&] { return reentered.load(); }, 5000ms);
    ASSERT_FALSE(threads.stuck) << "a shared holder waited behind the writer it blocks";

    // A thread that does not hold the region waits behind the writer.
    threads.start([&] {
        pbRegionEnterShared(r.get());
        otherIn = true;
        otherAfterWriter = writerIn.load(); // set inside, before the writer leaves
        pbRegionLeave(r.get());
    });
    EXPECT_FALSE(test::eventually([&] { return otherIn.load(); }, 100ms));

    // The writer gets in only with the holder's last entry left.
    leaveOnce.open();
    ASSERT_TRUE(test::eventually([&] { return leftOnce.load(); }));
    EXPECT_FALSE(test::eventually([&] { return writerIn.load(); }, 50ms));
    leaveLast.open();
    threads.stuck = !test::eventually([&] { return writerOut.load() && otherIn.load(); }, 5000ms);
    ASSERT_FALSE(threads.stuck);
    EXPECT_TRUE(otherAfterWriter.load());
}

TEST(PbRegion, ReadersAndWritersWithNestedEntriesNeverOverlapAndNeverDeadlock)
{
    pb::Ref<PB_REGION> r(pbRegionCreate());
    constexpr int kReaders = 4, kWriters = 2, kRounds = 1500;
    std::atomic<int> readers{0}, writers{0}, violations{0}, finished{0}, exclusiveEntries{0};
    long data = 0; // written under exclusive entry only: ThreadSanitizer sees any overlap
    Threads threads(r.get());
    for (int t = 0; t < kReaders + kWriters; ++t)
        threads.start([&, t] {
            std::minstd_rand rng(t + 1);
            const bool writer = t >= kReaders;
            for (int i = 0; i < kRounds; ++i) {
                if (writer && rng() % 2) {
                    pbRegionEnterExclusive(r.get());
                    exclusiveEntries.fetch_add(1);
                    if (writers.fetch_add(1) != 0 || readers.load() != 0)
                        violations.fetch_add(1);
                    if (rng() % 2)
                        pbRegionEnterShared(r.get()); // the exclusive holder nests shared
                    else
                        pbRegionEnterExclusive(r.get());
                    ++data;
                    writers.fetch_sub(1);
                    pbRegionLeave(r.get());
                    pbRegionLeave(r.get());
                    continue;
                }
                // Shared, entered again one to three times; the writers queue meanwhile.
                const int depth = 1 + (int)(rng() % 3);
                pbRegionEnterShared(r.get());
                readers.fetch_add(1);
                for (int d = 1; d < depth; ++d) {
                    std::this_thread::yield();
                    pbRegionEnterShared(r.get());
                }
                if (writers.load() != 0)
                    violations.fetch_add(1);
                volatile long seen = data;
                (void)seen;
                readers.fetch_sub(1);
                for (int d = 0; d < depth; ++d)
                    pbRegionLeave(r.get());
            }
            finished.fetch_add(1);
        });
    threads.stuck = !test::eventually([&] { return finished.load() == kReaders + kWriters; }, 60000ms);
    ASSERT_FALSE(threads.stuck) << finished.load() << " threads finished";
    EXPECT_EQ(violations.load(), 0);
    EXPECT_EQ(data, exclusiveEntries.load());
    EXPECT_GT(data, 0);
}

// Broken preconditions abort with a message instead of waiting for ever.
TEST(PbRegionDeathTest, MisuseAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            PB_REGION *r = pbRegionCreate();
            pbRegionEnterShared(r);
            pbRegionEnterShared(r);
            pbRegionEnterExclusive(r);
        },
        "exclusive entry asked for by a shared holder");
    EXPECT_DEATH(
        {
            PB_REGION *r = pbRegionCreate();
            pbRegionEnterShared(r);
            pbRegionLeave(r);
            pbRegionLeave(r);
        },
        "left by a thread that does not hold it");
}

} // namespace
