// The memory budget shared by all streams, freed streams' records, and payloads released outside
// the trace's locks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pb/pb_ref.hpp"
#include "tr/tr_memory.h"
#include "tr/tr_stream.h"
#include "tr_test_support.hpp"

namespace {

using trtest::texts;

std::string lineText(int stream, int index)
{
    char text[96];
    std::snprintf(text, sizeof text, "[write()] stream %d line %d: some words to make an ordinary line of text", stream,
                  index);
    return text;
}

TEST(TrMemory, BudgetBoundsAllStreamsAndTheOldestGoFirst)
{
    trtest::Limits keep;
    trMemoryClear();
    const PB_INT budget = 256 * 1024;
    trMemorySetBudget(budget);
    ASSERT_EQ(trMemoryBudget(), budget);

    // The oldest history: one stream writes first.
    pb::Ref<TR_STREAM> old(trStreamCreateCstr("TEST_BUDGET_OLD", -1));
    const PB_INT oldId = trMemoryStreamId(old.get());
    for (int i = 0; i < 500; ++i)
        trStreamTextCstr(old.get(), lineText(-1, i).c_str(), -1);
    ASSERT_EQ(trMemoryStreamDroppedEvents(oldId), 0);

    // Then many streams write far more than the budget, round by round.
    constexpr int streams = 40, rounds = 300;
    std::vector<pb::Ref<TR_STREAM>> many;
    for (int s = 0; s < streams; ++s)
        many.emplace_back(trStreamCreateCstr("TEST_BUDGET_MANY", -1));
    PB_INT most = 0;
    for (int r = 0; r < rounds; ++r) {
        for (int s = 0; s < streams; ++s) {
            trStreamTextCstr(many[s].get(), lineText(s, r).c_str(), -1);
            most = std::max(most, trMemoryBytes());
        }
    }
    EXPECT_LE(most, budget);
    EXPECT_GT(most, budget / 2) << "the budget is there to be used";

    // Everything the first stream wrote was older than anything else, so it went first.
    EXPECT_TRUE(texts(oldId).empty());
    EXPECT_EQ(trMemoryStreamDroppedEvents(oldId), 500);
    // The others lost their oldest lines and kept their newest, in order and without gaps.
    for (int s = 0; s < streams; ++s) {
        const PB_INT id = trMemoryStreamId(many[s].get());
        const std::vector<std::string> kept = texts(id);
        ASSERT_FALSE(kept.empty()) << s;
        ASSERT_LT(kept.size(), static_cast<size_t>(rounds)) << s;
        EXPECT_EQ(trMemoryStreamDroppedEvents(id), rounds - static_cast<PB_INT>(kept.size()));
        const int from = rounds - static_cast<int>(kept.size());
        for (size_t i = 0; i < kept.size(); ++i)
            ASSERT_EQ(kept[i], lineText(s, from + static_cast<int>(i))) << s;
    }
    // A stream written now keeps all it writes.
    pb::Ref<TR_STREAM> fresh(trStreamCreateCstr("TEST_BUDGET_FRESH", -1));
    for (int i = 0; i < 20; ++i)
        trStreamTextCstr(fresh.get(), lineText(99, i).c_str(), -1);
    EXPECT_EQ(texts(trMemoryStreamId(fresh.get())).size(), 20u);
    EXPECT_LE(trMemoryBytes(), budget);

    // A smaller budget applies at once.
    trMemorySetBudget(16 * 1024);
    EXPECT_LE(trMemoryBytes(), 16 * 1024);
}

TEST(TrMemory, FreedStreamsLeaveNothingUnlessAskedToStay)
{
    if (std::getenv("BRIVANTEQ_TRACE_KEEP_FREED"))
        GTEST_SKIP() << "environment keeps freed streams";
    ASSERT_FALSE(trMemoryKeepsFreedStreams());
    trMemoryClear();
    const PB_INT before = trMemoryBytes();
    const PB_INT recordsBefore = trMemoryStreamsLength();
    PB_INT gone;
    {
        pb::Ref<TR_STREAM> s(trStreamCreateCstr("TEST_FREED_DEFAULT", -1));
        gone = trMemoryStreamId(s.get());
        for (int i = 0; i < 100; ++i)
            trStreamTextCstr(s.get(), lineText(0, i).c_str(), -1);
        EXPECT_GT(trMemoryBytes(), before);
    }
    EXPECT_EQ(trMemoryBytes(), before);
    EXPECT_EQ(trMemoryStreamsLength(), recordsBefore);
    EXPECT_EQ(trMemoryStreamName(gone), nullptr);
    EXPECT_EQ(trMemoryFindStreamCstr("TEST_FREED_DEFAULT", -1), -1);

    trtest::KeepFreed keepFreed;
    PB_INT kept;
    {
        pb::Ref<TR_STREAM> s(trStreamCreateCstr("TEST_FREED_KEPT", -1));
        kept = trMemoryStreamId(s.get());
        for (int i = 0; i < 100; ++i)
            trStreamTextCstr(s.get(), lineText(0, i).c_str(), -1);
    }
    EXPECT_FALSE(trMemoryStreamAlive(kept));
    EXPECT_EQ(trMemoryFindStreamCstr("TEST_FREED_KEPT", -1), kept);
    EXPECT_EQ(texts(kept).size(), 100u);
    trMemoryClear();
    EXPECT_EQ(trMemoryStreamName(kept), nullptr);
    EXPECT_EQ(trMemoryBytes(), before);
}

// A payload whose free function takes a lock that another thread holds while it writes trace: the
// trace must not free it while holding a lock of its own.
std::mutex monitor;
std::mutex signalMutex;
std::condition_variable signalled;
bool freeing = false;
std::atomic<int> freed{0};

struct TEST_LOCKED_PAYLOAD {
    PB___OBJ_HEADER header;
};

void lockedPayloadFree(PB_OBJ *)
{
    {
        std::lock_guard<std::mutex> lock(signalMutex);
        freeing = true;
    }
    signalled.notify_all();
    std::lock_guard<std::mutex> lock(monitor);
    ++freed;
}

const PB_SORT lockedPayloadSort = {PB___STATIC_HEADER(PB___OBJ_KIND_SORT), nullptr, "TEST_LOCKED_PAYLOAD",
                                   lockedPayloadFree, nullptr, nullptr, {}};

TEST(TrMemory, PayloadsAreReleasedOutsideTheTraceLocks)
{
    struct Case {
        const char *name;
        PB_INT maxEvents;
        PB_INT budget;
    };
    // The payload is pushed out by the event limit (by the next line), or evicted when the budget
    // drops to nothing.
    const Case cases[] = {{"event limit", 1, TR_MEMORY_DEFAULT_BUDGET}, {"budget", 10000, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        trtest::Limits keep;
        trMemorySetMaxEventsPerStream(c.maxEvents);
        freeing = false;
        freed = 0;
        pb::Ref<TR_STREAM> s(trStreamCreateCstr("TEST_LOCKED", -1));
        {
            pb::Ref<TEST_LOCKED_PAYLOAD> payload(pb::create<TEST_LOCKED_PAYLOAD>(&lockedPayloadSort));
            trStreamMessageCstr(s.get(), 1, reinterpret_cast<PB_OBJ *>(payload.get()), "[m()] payload", -1);
        }
        ASSERT_EQ(freed.load(), 0) << "the trace holds the payload";

        std::mutex doneMutex;
        std::condition_variable doneSignal;
        int done = 0;
        bool holding = false;
        auto finish = [&] {
            {
                std::lock_guard<std::mutex> lock(doneMutex);
                ++done;
            }
            doneSignal.notify_all();
        };
        std::thread holder([&] {
            std::unique_lock<std::mutex> held(monitor);
            {
                std::lock_guard<std::mutex> lock(doneMutex);
                holding = true;
            }
            doneSignal.notify_all();
            {
                std::unique_lock<std::mutex> lock(signalMutex);
                signalled.wait_for(lock, std::chrono::seconds(10), [] { return freeing; });
            }
            // The payload's free is waiting for the monitor; writing trace now must not wait for it.
            trStreamTextCstr(s.get(), "[holder()] while holding the monitor", -1);
            held.unlock();
            finish();
        });
        std::thread writer([&] {
            {
                std::unique_lock<std::mutex> lock(doneMutex);
                doneSignal.wait_for(lock, std::chrono::seconds(10), [&] { return holding; });
            }
            if (c.budget == 0)
                trMemorySetBudget(0);
            else
                trStreamTextCstr(s.get(), "[writer()] pushes the payload out", -1);
            finish();
        });
        bool finished;
        {
            std::unique_lock<std::mutex> lock(doneMutex);
            finished = doneSignal.wait_for(lock, std::chrono::seconds(20), [&] { return done == 2; });
        }
        if (!finished) {
            // Both threads are stuck for good; nothing after this could run.
            std::fprintf(stderr, "deadlock: a payload was freed under a trace lock (%s)\n", c.name);
            std::fflush(stderr);
            std::_Exit(1);
        }
        holder.join();
        writer.join();
        EXPECT_EQ(freed.load(), 1);
    }
}

TEST(TrMemory, BudgetHoldsWithWritersOnManyThreads)
{
    trtest::Limits keep;
    const PB_INT budget = 64 * 1024;
    trMemorySetBudget(budget);
    constexpr int threads = 8, lines = 3000;
    std::atomic<bool> stop{false};
    std::atomic<PB_INT> most{0};
    std::vector<std::thread> writers;
    std::vector<PB_INT> ids(threads);
    std::vector<pb::Ref<TR_STREAM>> streams;
    for (int t = 0; t < threads; ++t) {
        streams.emplace_back(trStreamCreateCstr("TEST_BUDGET_THREAD", -1));
        ids[t] = trMemoryStreamId(streams.back().get());
    }
    std::thread watcher([&] {
        for (int i = 0; i < 100000 && !stop.load(); ++i) {
            PB_INT now = trMemoryBytes();
            PB_INT seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            // Readers run while writers write and evict.
            pb::Ref<PB_VECTOR> v(trMemoryStreamTexts(ids[static_cast<size_t>(i) % threads]));
        }
    });
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < lines; ++i)
                trStreamTextCstr(streams[t].get(), lineText(t, i).c_str(), -1);
        });
    }
    for (std::thread &w : writers)
        w.join();
    stop = true;
    watcher.join();
    // Writers leave eviction to the one at work until the budget is exceeded by an eighth; each may
    // add a storage block before it sees that.
    EXPECT_LE(most.load(), budget + budget / 8 + threads * 1024);
    trStreamTextCstr(streams[0].get(), "[last()] one more line", -1);
    EXPECT_LE(trMemoryBytes(), budget);
    for (int t = 0; t < threads; ++t) {
        const std::vector<std::string> kept = texts(ids[t]);
        const PB_INT dropped = trMemoryStreamDroppedEvents(ids[t]);
        EXPECT_EQ(dropped + static_cast<PB_INT>(kept.size()), lines + (t == 0 ? 1 : 0));
        if (t != 0 && !kept.empty()) {
            EXPECT_EQ(kept.back(), lineText(t, lines - 1));
        }
    }
}

} // namespace
