// Disarming races the timer thread: once pbTimerUnschedule, a re-arm or the timer's free has returned,
// the earlier arming must not schedule the process any more.
//
// All processes live in a one-worker domain, so they run in the order they were scheduled. After the
// disarm the test schedules a marker process: a target that runs after the marker was scheduled by the
// timer after the disarm returned. A fence timer armed afterwards on the same thread fires only once the
// timer thread has finished whatever it had taken before, so a late schedule cannot slip past the check.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <vector>

#include "concurrency_fixture.hpp"
#include "pb/pb_timer.h"

using test::eventually;
using Clock = std::chrono::steady_clock;

namespace {

enum class Disarm { Unschedule, Rearm, Free };

struct Case {
    Disarm how;
    const char *name;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// Seconds each case runs; BRIVANTEQ_TIMER_STRESS_SECONDS makes it a soak.
double stressSeconds()
{
    const char *env = std::getenv("BRIVANTEQ_TIMER_STRESS_SECONDS");
    const double s = env ? std::atof(env) : 0;
    return s > 0 ? s : 0.7;
}

class PbTimerDisarmRace : public ::testing::TestWithParam<Case> {};

TEST_P(PbTimerDisarmRace, EarlierArmingNeverSchedulesAfterTheDisarmReturns)
{
    constexpr int kTargets = 256;
    auto d = test::domain(1);
    std::atomic<int64_t> seq{0};
    std::vector<std::atomic<int64_t>> ranAt(kTargets);
    std::atomic<int64_t> markerAt{-1}, fenceAt{-1};
    std::vector<pb::Ref<PB_PROCESS>> targets;
    for (int i = 0; i < kTargets; ++i)
        targets.push_back(test::process([&seq, &ranAt, i] { ranAt[(size_t)i] = seq.fetch_add(1); }, d.get()));
    auto marker = test::process([&] { markerAt = seq.fetch_add(1); }, d.get());
    auto fence = test::process([&] { fenceAt = seq.fetch_add(1); }, d.get());
    pb::Ref<PB_TIMER> fenceTimer(pbTimerCreate(fence.get()));
    std::vector<pb::Ref<PB_TIMER>> timers(kTargets);

    std::mt19937 rng(12345);
    const auto end = Clock::now() + std::chrono::duration<double>(stressSeconds());
    int rounds = 0, late = 0, fired = 0;
    while (Clock::now() < end && rounds < 20000) {
        ++rounds;
        for (int i = 0; i < kTargets; ++i) {
            ranAt[(size_t)i] = -1;
            if (!timers[(size_t)i] || GetParam().how == Disarm::Free)
                timers[(size_t)i].reset(pbTimerCreate(targets[(size_t)i].get()));
        }
        markerAt = -1;
        fenceAt = -1;
        for (auto &t : timers)
            pbTimerSchedule(t.get(), 0);
        // Let the timer thread wake and start on the batch for a varying moment.
        const auto spinUntil = Clock::now() + std::chrono::microseconds(rng() % 200);
        while (Clock::now() < spinUntil) {
        }
        for (auto &t : timers) {
            switch (GetParam().how) {
            case Disarm::Unschedule:
                pbTimerUnschedule(t.get());
                break;
            case Disarm::Rearm:
                pbTimerSchedule(t.get(), 3600 * 1000);
                break;
            case Disarm::Free:
                t.reset();
                break;
            }
        }
        pbProcessSchedule(marker.get());
        ASSERT_TRUE(eventually([&] { return markerAt.load() >= 0; }));
        pbTimerSchedule(fenceTimer.get(), 0);
        ASSERT_TRUE(eventually([&] { return fenceAt.load() >= 0; }));
        for (auto &r : ranAt) {
            if (r.load() > markerAt.load())
                ++late;
            else if (r.load() >= 0)
                ++fired;
        }
        if (late)
            break;
    }
    EXPECT_EQ(late, 0) << "a disarmed timer scheduled its process afterwards (round " << rounds << ")";
    // The race was really run: some timers fired before they were disarmed.
    EXPECT_GT(fired, 0) << rounds << " rounds";
    for (auto &t : timers)
        if (t)
            pbTimerUnschedule(t.get());
    for (auto &p : targets)
        pbProcessHalt(p.get());
    pbProcessHalt(marker.get());
    pbProcessHalt(fence.get());
    for (auto &p : targets)
        pb___ProcessEndWait(p.get());
    pb___ProcessEndWait(marker.get());
    pb___ProcessEndWait(fence.get());
}

INSTANTIATE_TEST_SUITE_P(All, PbTimerDisarmRace,
                         ::testing::Values(Case{Disarm::Unschedule, "Unschedule"}, Case{Disarm::Rearm, "Rearm"},
                                           Case{Disarm::Free, "Free"}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
