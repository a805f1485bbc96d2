// Timers under load: re-arm throughput on 1 and 8 threads (ratio 8/1), and how late 50 000 timers
// armed for 20-70 ms run their processes on the default domain, against the same deadlines kept in a
// std::priority_queue served by one condition-variable thread. Also how late a lone 1 ms timer runs
// on an idle system, against a 1 ms condition-variable wait.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "pb/pb_process.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_timer.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

void nothing(PB_OBJ *) {}

// Re-arms per second with `threads` threads, each re-arming its own timers round robin. Refreshed
// time-outs use an hour's delay, so every re-arm is later than the one before; scattered ones pick
// delays from 1 to 101 s, so about half of them move a timer earlier in its heap.
double rearmsPerSecond(int threads, int64_t perThread, bool scattered)
{
    constexpr int kTimersPerThread = 1024;
    std::mutex m;
    std::condition_variable cv;
    int ready = 0;
    bool go = false;
    std::vector<std::thread> workers;
    std::atomic<int64_t> startNs{INT64_MAX}, endNs{0};
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&] {
            pb::Ref<PB_PROCESS> proc(pb___ProcessCreate(0, nothing, nullptr, "rearm"));
            std::vector<pb::Ref<PB_TIMER>> timers;
            for (int k = 0; k < kTimersPerThread; ++k)
                timers.emplace_back(pbTimerCreate(proc.get()));
            {
                std::unique_lock<std::mutex> l(m);
                ++ready;
                cv.notify_all();
                cv.wait_for(l, std::chrono::seconds(30), [&] { return go; });
            }
            const int64_t t0 = nowNs();
            uint32_t x = 2463534242u;
            for (int64_t n = 0; n < perThread; ++n) {
                PB_INT ms = 3600 * 1000;
                if (scattered) {
                    x ^= x << 13;
                    x ^= x >> 17;
                    x ^= x << 5;
                    ms = 1000 + (PB_INT)(x % 100000u);
                }
                pbTimerSchedule(timers[(size_t)(n & (kTimersPerThread - 1))].get(), ms);
            }
            const int64_t t1 = nowNs();
            int64_t cur = startNs.load();
            while (t0 < cur && !startNs.compare_exchange_weak(cur, t0)) {
            }
            cur = endNs.load();
            while (t1 > cur && !endNs.compare_exchange_weak(cur, t1)) {
            }
            for (auto &t : timers)
                pbTimerUnschedule(t.get());
            pbProcessHalt(proc.get());
        });
    }
    {
        std::unique_lock<std::mutex> l(m);
        cv.wait_for(l, std::chrono::seconds(30), [&] { return ready == threads; });
        go = true;
    }
    cv.notify_all();
    for (auto &w : workers)
        w.join();
    const double seconds = (double)(endNs.load() - startNs.load()) / 1e9;
    return seconds > 0 ? (double)threads * (double)perThread / seconds : 0;
}

void BM_TimerRearmScaling(benchmark::State &state)
{
    const bool scattered = state.range(0) != 0;
    double one = 0, eight = 0;
    for (auto _ : state) {
        one = std::max(one, rearmsPerSecond(1, 4000000, scattered));
        eight = std::max(eight, rearmsPerSecond(8, 2000000, scattered));
    }
    state.counters["rearms_per_s_1t"] = one;
    state.counters["rearms_per_s_8t"] = eight;
    state.counters["ratio_8t_over_1t"] = one > 0 ? eight / one : 0;
    std::printf("timer re-arms/s (%s): 1 thread %.3g, 8 threads %.3g, 8t/1t %.2f\n",
                scattered ? "scattered delays" : "refreshed time-outs", one, eight, one > 0 ? eight / one : 0);
}
BENCHMARK(BM_TimerRearmScaling)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr int kLateTimers = 50000;

int64_t delayMs(int i) { return 20 + (int64_t)((uint32_t)i * 2654435761u % 51u); } // 20..70, spread

struct Percentiles {
    double p50 = 0, p99 = 0;
};

Percentiles percentiles(std::vector<int64_t> v)
{
    Percentiles p;
    if (v.empty())
        return p;
    std::sort(v.begin(), v.end());
    p.p50 = (double)v[v.size() / 2] / 1e6;
    p.p99 = (double)v[std::min(v.size() - 1, v.size() * 99 / 100)] / 1e6;
    return p;
}

// One probe per timer: the process records how late it ran.
struct Probe {
    PB___OBJ_HEADER header;
    int64_t dueNs = 0;
    int64_t *lateSlot = nullptr;
    std::atomic<int> *done = nullptr;
    std::condition_variable *cv = nullptr;
    std::mutex *m = nullptr;
};
const PB_SORT probeSort = {
    PB___STATIC_HEADER(PB___OBJ_KIND_SORT), nullptr, "BENCH_PROBE", pb::destroy<Probe>, nullptr, nullptr, {}};

void probeRun(PB_OBJ *o)
{
    auto *p = reinterpret_cast<Probe *>(o);
    *p->lateSlot = nowNs() - p->dueNs;
    if (p->done->fetch_add(1) + 1 == kLateTimers) {
        std::lock_guard<std::mutex> l(*p->m);
        p->cv->notify_all();
    }
}

// Our timers: processes on the default domain, armed from one thread.
bool oursLateness(std::vector<int64_t> &late)
{
    late.assign(kLateTimers, 0);
    std::atomic<int> done{0};
    std::mutex m;
    std::condition_variable cv;
    std::vector<pb::Ref<PB_PROCESS>> procs;
    std::vector<pb::Ref<PB_TIMER>> timers;
    std::vector<Probe *> probes;
    procs.reserve(kLateTimers);
    timers.reserve(kLateTimers);
    for (int i = 0; i < kLateTimers; ++i) {
        Probe *p = pb::create<Probe>(&probeSort);
        p->lateSlot = &late[(size_t)i];
        p->done = &done;
        p->cv = &cv;
        p->m = &m;
        probes.push_back(p);
        procs.emplace_back(pb___ProcessCreate(0, probeRun, reinterpret_cast<PB_OBJ *>(p), "late"));
        timers.emplace_back(pbTimerCreate(procs.back().get()));
        pbObjRelease(p);
    }
    for (int i = 0; i < kLateTimers; ++i) {
        probes[(size_t)i]->dueNs = nowNs() + delayMs(i) * 1000000;
        pbTimerSchedule(timers[(size_t)i].get(), delayMs(i));
    }
    bool all;
    {
        std::unique_lock<std::mutex> l(m);
        all = cv.wait_for(l, std::chrono::seconds(30), [&] { return done.load() == kLateTimers; });
    }
    for (auto &p : procs)
        pbProcessHalt(p.get());
    for (auto &p : procs)
        pb___ProcessEndWait(p.get());
    return all;
}

// The peer: one thread over a priority queue that records the lateness itself when a deadline passes.
void peerLateness(std::vector<int64_t> &late)
{
    late.assign(kLateTimers, 0);
    using Entry = std::pair<int64_t, int>; // due, index
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> q;
    std::mutex m;
    std::condition_variable cv;
    int fired = 0;
    std::thread t([&] {
        std::unique_lock<std::mutex> l(m);
        while (fired < kLateTimers) {
            if (q.empty()) {
                cv.wait_for(l, std::chrono::seconds(1));
                continue;
            }
            const int64_t due = q.top().first;
            const int64_t now = nowNs();
            if (now < due) {
                cv.wait_until(l, Clock::time_point(std::chrono::nanoseconds(due)));
                continue;
            }
            while (!q.empty() && q.top().first <= now) {
                late[(size_t)q.top().second] = nowNs() - q.top().first;
                q.pop();
                ++fired;
            }
        }
    });
    for (int i = 0; i < kLateTimers; ++i) {
        bool wake;
        {
            std::lock_guard<std::mutex> l(m);
            const int64_t due = nowNs() + delayMs(i) * 1000000;
            wake = q.empty() || due < q.top().first;
            q.emplace(due, i);
        }
        if (wake)
            cv.notify_one();
    }
    t.join();
}

void BM_TimerLateness50k(benchmark::State &state)
{
    std::vector<int64_t> oursAll, peerAll, late;
    bool complete = true;
    for (auto _ : state) {
        complete = oursLateness(late) && complete;
        oursAll.insert(oursAll.end(), late.begin(), late.end());
        peerLateness(late);
        peerAll.insert(peerAll.end(), late.begin(), late.end());
    }
    if (!complete) {
        state.SkipWithError("not every timer ran within 30 s");
        return;
    }
    const Percentiles o = percentiles(oursAll), p = percentiles(peerAll);
    state.counters["ours_p50_ms"] = o.p50;
    state.counters["ours_p99_ms"] = o.p99;
    state.counters["peer_p50_ms"] = p.p50;
    state.counters["peer_p99_ms"] = p.p99;
    std::printf("timer lateness (ms): ours p50 %.3f p99 %.3f, peer p50 %.3f p99 %.3f, ours/peer p50 %.2f p99 %.2f\n",
                o.p50, o.p99, p.p50, p.p99, p.p50 > 0 ? o.p50 / p.p50 : 0, p.p99 > 0 ? o.p99 / p.p99 : 0);
}
BENCHMARK(BM_TimerLateness50k)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// A lone 1 ms timer, one after another: the process runs and hands back; lateness from its deadline.
struct ShortProbe {
    PB___OBJ_HEADER header;
    std::mutex m;
    std::condition_variable cv;
    int64_t ranNs = 0;
};
const PB_SORT shortProbeSort = {
    PB___STATIC_HEADER(PB___OBJ_KIND_SORT), nullptr, "BENCH_SHORT_PROBE", pb::destroy<ShortProbe>, nullptr, nullptr,
    {}};

void shortProbeRun(PB_OBJ *o)
{
    auto *p = reinterpret_cast<ShortProbe *>(o);
    std::lock_guard<std::mutex> l(p->m);
    p->ranNs = nowNs();
    p->cv.notify_all();
}

void BM_TimerOneMillisecondIdle(benchmark::State &state)
{
    constexpr int kRounds = 200;
    ShortProbe *probe = pb::create<ShortProbe>(&shortProbeSort);
    pb::Ref<PB_PROCESS> proc(pb___ProcessCreate(0, shortProbeRun, reinterpret_cast<PB_OBJ *>(probe), "short"));
    pb::Ref<PB_TIMER> timer(pbTimerCreate(proc.get()));
    std::vector<int64_t> ours, peer;
    bool complete = true;
    for (auto _ : state) {
        for (int i = 0; i < kRounds && complete; ++i) {
            std::unique_lock<std::mutex> l(probe->m);
            probe->ranNs = 0;
            const int64_t due = nowNs() + 1000000;
            pbTimerSchedule(timer.get(), 1);
            complete = probe->cv.wait_for(l, std::chrono::seconds(5), [&] { return probe->ranNs != 0; });
            ours.push_back(probe->ranNs - due);
        }
        std::mutex m;
        std::condition_variable cv;
        for (int i = 0; i < kRounds; ++i) {
            std::unique_lock<std::mutex> l(m);
            const int64_t due = nowNs() + 1000000;
            cv.wait_until(l, Clock::time_point(std::chrono::nanoseconds(due)), [&] { return nowNs() >= due; });
            peer.push_back(nowNs() - due);
        }
    }
    pbProcessHalt(proc.get());
    pb___ProcessEndWait(proc.get());
    pbObjRelease(probe);
    if (!complete) {
        state.SkipWithError("a 1 ms timer did not run within 5 s");
        return;
    }
    const Percentiles o = percentiles(ours), p = percentiles(peer);
    state.counters["ours_p50_ms"] = o.p50;
    state.counters["ours_p99_ms"] = o.p99;
    state.counters["peer_p50_ms"] = p.p50;
    state.counters["peer_p99_ms"] = p.p99;
    std::printf("1 ms timer lateness (ms): ours p50 %.3f p99 %.3f, peer p50 %.3f p99 %.3f, ours/peer p50 %.2f p99 %.2f\n",
                o.p50, o.p99, p.p50, p.p99, p.p50 > 0 ? o.p50 / p.p50 : 0, p.p99 > 0 ? o.p99 / p.p99 : 0);
}
BENCHMARK(BM_TimerOneMillisecondIdle)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
