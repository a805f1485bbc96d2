// Signals and alerts with many watchers, against std::unordered_set doing the same bookkeeping in the
// same run: 20 000 signalables (alertables) added, re-added, and half of them deleted again, then the
// assertion. Every iteration times ours and the peer back to back; the best of the iterations counts,
// and "ratio ... ours/peer" is printed (below 1 means we are faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "pb/pb_alert.h"
#include "pb/pb_alertable.h"
#include "pb/pb_barrier.h"
#include "pb/pb_obj.h"
#include "pb/pb_signal.h"
#include "pb/pb_signalable.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Pair {
    double ours = 1e300, peer = 1e300;
    void report(benchmark::State &state, const char *what)
    {
        state.counters["ours_ms"] = ours * 1e3;
        state.counters["peer_ms"] = peer * 1e3;
        state.counters["ours/peer"] = ours / peer;
        std::printf("ratio %-44s ours/peer %.2f (%.3f ms / %.3f ms)\n", what, ours / peer, ours * 1e3, peer * 1e3);
        std::fflush(stdout);
    }
};

// The peer: a set of retained watchers, released when notified, as the signal does.
template <class T>
void peerRound(const std::vector<T *> &items, const std::vector<T *> &gone, size_t &notified)
{
    std::unordered_set<T *> set;
    for (T *s : items)
        if (set.insert(s).second)
            pbObjRetain(s);
    for (T *s : items)
        if (set.insert(s).second)
            pbObjRetain(s);
    for (T *s : gone)
        if (set.erase(s))
            pbObjRelease(s);
    for (T *s : set) {
        ++notified;
        pbObjRelease(s);
    }
}

void BM_SignalManySignalables(benchmark::State &state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    PB_BARRIER *barrier = pbBarrierCreate(PB_TRUE);
    std::vector<PB_SIGNALABLE *> items(n);
    for (auto &s : items)
        s = pbSignalableCreateWithBarrier(barrier);
    std::vector<PB_SIGNALABLE *> gone(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(n / 2));
    std::shuffle(gone.begin(), gone.end(), std::mt19937_64(1));
    Pair best;
    size_t notified = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            PB_SIGNAL *sig = pbSignalCreate();
            for (PB_SIGNALABLE *s : items)
                pbSignalAddSignalable(sig, s);
            for (PB_SIGNALABLE *s : items)
                pbSignalAddSignalable(sig, s);
            for (PB_SIGNALABLE *s : gone)
                pbSignalDelSignalable(sig, s);
            pbSignalAssert(sig);
            pbObjRelease(sig);
        }
        best.ours = std::min(best.ours, secondsSince(t0));
        t0 = Clock::now();
        peerRound(items, gone, notified);
        best.peer = std::min(best.peer, secondsSince(t0));
    }
    if (notified != state.iterations() * (n - n / 2))
        state.SkipWithError("peer count wrong");
    best.report(state, ("signal: add x2, delete half, assert, n=" + std::to_string(n)).c_str());
    for (auto *s : items)
        pbObjRelease(s);
    pbObjRelease(barrier);
}
BENCHMARK(BM_SignalManySignalables)->Arg(16)->Arg(20000)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_AlertManyAlertables(benchmark::State &state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    PB_BARRIER *barrier = pbBarrierCreate(PB_TRUE);
    std::vector<PB_ALERTABLE *> items(n);
    for (auto &a : items)
        a = pbAlertableCreateWithBarrier(barrier);
    std::vector<PB_ALERTABLE *> gone(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(n / 2));
    std::shuffle(gone.begin(), gone.end(), std::mt19937_64(2));
    Pair best;
    size_t notified = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            PB_ALERT *alert = pbAlertCreate();
            for (PB_ALERTABLE *a : items)
                pbAlertAddAlertable(alert, a);
            for (PB_ALERTABLE *a : items)
                pbAlertAddAlertable(alert, a);
            for (PB_ALERTABLE *a : gone)
                pbAlertDelAlertable(alert, a);
            pbAlertSet(alert);
            pbObjRelease(alert);
        }
        best.ours = std::min(best.ours, secondsSince(t0));
        t0 = Clock::now();
        peerRound(items, gone, notified);
        best.peer = std::min(best.peer, secondsSince(t0));
    }
    if (notified != state.iterations() * (n - n / 2))
        state.SkipWithError("peer count wrong");
    best.report(state, ("alert: add x2, delete half, set, n=" + std::to_string(n)).c_str());
    for (auto *a : items)
        pbObjRelease(a);
    pbObjRelease(barrier);
}
BENCHMARK(BM_AlertManyAlertables)->Arg(16)->Arg(20000)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
