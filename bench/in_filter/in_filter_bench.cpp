// Filter checks at 1 to 10 000 addresses, the lock-free range set against the literal walk over the
// same filter's address vector under its region, and on 1, 2, 4 and 8 threads against the same search
// over private copies (the machine's own scaling at the moment); reading a QoS stack's
// options and a map stack's peer as a channel does on creation, against a mutex-guarded shared_ptr
// copy. Ratios (ours / peer) are printed after the run; for the thread pair a ratio of 0.25 means four
// times the throughput of one thread. On a busy machine run with --benchmark_repetitions=5.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../bench_ratio.hpp"

#include "in/filter/in_filter.h"
#include "in/in_module.h"
#include "in/map/in_map_stack.h"
#include "in/map/in_map_stack_backend.h"
#include "in/qos/in_qos_stack.h"
#include "pb/pb_boxed_int.h"
#include "pb/pb_ref.hpp"

namespace {

// N distinct literal entries: exact IPv4 addresses in 10.0.0.0/8 and a few prefixes, as a
// configuration would list peers.
pb::Ref<IN_FILTER> makeFilter(int n)
{
    std::mt19937 rng(7);
    pb::Ref<IN_FILTER_OPTIONS> o(inFilterOptionsCreate());
    for (int i = 0; i < n; ++i) {
        const uint32_t a = 0x0A000000u | (rng() & 0xFFFFFFu);
        char text[32];
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
        pb::Ref<PB_STRING> host(pbStringCreateFromCstr(text, -1));
        pb::Ref<IN_FILTER_ENTRY> e(inFilterEntryCreate(host.get()));
        inFilterEntrySetFlags(&e, IN_FILTER_ENTRY_FLAG_ADDRESS);
        if (i % 16 == 15)
            inFilterEntrySetAddressMatchingBits(&e, 28);
        inFilterOptionsAppendEntry(&o, e.get());
    }
    return pb::Ref<IN_FILTER>(inFilterCreate(o.get(), nullptr));
}

// Probes that the set mostly refuses (the walk's worst case, as for stray datagrams), plus some hits.
std::vector<pb::Ref<IN_ADDRESS>> probes(IN_FILTER *filter)
{
    std::vector<pb::Ref<IN_ADDRESS>> out;
    std::mt19937 rng(11);
    pb::Ref<PB_VECTOR> set;
    in___FilterAddressSet(filter, &set, nullptr);
    for (int i = 0; i < 64; ++i) {
        if (i % 4 == 0 && pbVectorLength(set.get()) > 0) {
            out.push_back(pb::retain(inAddressFrom(pbVectorPeekAt(set.get(), static_cast<PB_INT>(rng() % pbVectorLength(set.get()))))));
            continue;
        }
        uint8_t b[4] = {10, static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
        out.emplace_back(inAddressCreateV4(b));
    }
    return out;
}

// One filter per size, shared by the threads; released before the module stops.
std::map<int, pb::Ref<IN_FILTER>> filters;
std::mutex made;

pb::Ref<IN_FILTER> filterOfSize(int n)
{
    std::lock_guard<std::mutex> lock(made);
    auto &slot = filters[n];
    if (!slot)
        slot = makeFilter(n);
    return slot;
}

// A thread's own probes: fresh address objects (the hits are copies, not the set's own objects) in an
// array on the thread's stack, with its counter beside them on lines of their own, so that the loop
// itself shares no cache line with another thread's.
struct alignas(128) ThreadProbes {
    IN_ADDRESS *p[64];
    int allowed = 0;

    explicit ThreadProbes(IN_FILTER *filter)
    {
        auto shared = probes(filter);
        for (size_t i = 0; i < 64; ++i)
            p[i] = inAddressCreateV4(inAddressBacking(shared[i].get()));
    }
    ~ThreadProbes()
    {
        for (IN_ADDRESS *a : p)
            inAddressRelease(a);
    }
    ThreadProbes(const ThreadProbes &) = delete;
    ThreadProbes &operator=(const ThreadProbes &) = delete;
};

template <PB_BOOL (*Check)(IN_FILTER *, IN_ADDRESS *)>
void check(benchmark::State &state)
{
    pb::Ref<IN_FILTER> f(filterOfSize(static_cast<int>(state.range(0))));
    ThreadProbes t(f.get());
    size_t i = 0;
    for (auto _ : state) {
        t.allowed += Check(f.get(), t.p[i++ & 63]);
        benchmark::DoNotOptimize(t.allowed);
    }
    state.SetItemsProcessed(state.iterations());
}

// The peer for scaling: the same decision over a private copy of the same ranges per thread, so that
// nothing at all is shared; its thread ratios are what the machine gives at the moment.
void privateRanges(benchmark::State &state)
{
    pb::Ref<IN_FILTER> f(filterOfSize(static_cast<int>(state.range(0))));
    ThreadProbes t(f.get());
    pb::Ref<PB_VECTOR> set, bits;
    in___FilterAddressSet(f.get(), &set, &bits);
    std::vector<std::pair<uint32_t, uint32_t>> in;
    for (PB_INT k = 0; k < pbVectorLength(set.get()); ++k) {
        const uint8_t *b = inAddressBacking(inAddressFrom(pbVectorPeekAt(set.get(), k)));
        const uint32_t a = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
        const PB_INT n = pbBoxedIntValue(pbBoxedIntFrom(pbVectorPeekAt(bits.get(), k)));
        const uint32_t host = (n < 0 || n >= 32) ? 0 : (n == 0 ? ~0u : (1u << (32 - n)) - 1);
        in.emplace_back(a & ~host, a | host);
    }
    std::sort(in.begin(), in.end());
    std::vector<uint32_t> low, high;
    for (const auto &[lo, hi] : in) {
        if (!high.empty() && (lo <= high.back() || lo == high.back() + 1))
            high.back() = std::max(high.back(), hi);
        else
            low.push_back(lo), high.push_back(hi);
    }
    size_t i = 0;
    for (auto _ : state) {
        const uint8_t *b = inAddressBacking(t.p[i++ & 63]);
        const uint32_t v = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
        auto it = std::upper_bound(low.begin(), low.end(), v);
        t.allowed += it != low.begin() && v <= high[static_cast<size_t>(it - low.begin()) - 1];
        benchmark::DoNotOptimize(t.allowed);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FilterCheck(benchmark::State &state) { check<inFilterCheck>(state); }
void BM_FilterCheckLiteral(benchmark::State &state) { check<in___FilterCheckLiteral>(state); }
BENCHMARK(BM_FilterCheck)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_FilterCheckLiteral)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

// One function per thread count: the ratio lines name a benchmark by function and argument only.
#define FILTER_THREADS(n)                                                                                   \
    void BM_FilterCheckThreads##n(benchmark::State &state) { check<inFilterCheck>(state); }                 \
    void BM_PrivateRangesThreads##n(benchmark::State &state) { privateRanges(state); }                     \
    BENCHMARK(BM_FilterCheckThreads##n)->Arg(1000)->Threads(n)->UseRealTime();                              \
    BENCHMARK(BM_PrivateRangesThreads##n)->Arg(1000)->Threads(n)->UseRealTime();
FILTER_THREADS(1)
FILTER_THREADS(2)
FILTER_THREADS(4)
FILTER_THREADS(8)
#undef FILTER_THREADS

// Four checking threads while a fifth keeps taking and dropping references to the filter, as channels
// do when they are made and freed: against the same four threads alone, the reference count must not
// sit on a line the checks read.
void BM_FilterCheckHeldThreads4(benchmark::State &state)
{
    pb::Ref<IN_FILTER> f(filterOfSize(static_cast<int>(state.range(0))));
    ThreadProbes t(f.get());
    std::atomic<bool> stop{false};
    std::thread holder;
    if (state.thread_index() == 0)
        holder = std::thread([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                pbObjRetain(f.get());
                pbObjRelease(f.get());
            }
        });
    size_t i = 0;
    for (auto _ : state) {
        t.allowed += inFilterCheck(f.get(), t.p[i++ & 63]);
        benchmark::DoNotOptimize(t.allowed);
    }
    state.SetItemsProcessed(state.iterations());
    if (holder.joinable()) {
        stop.store(true, std::memory_order_relaxed);
        holder.join();
    }
}
BENCHMARK(BM_FilterCheckHeldThreads4)->Arg(1000)->Threads(4)->UseRealTime();

void BM_FilterCheckLiteralThreads1(benchmark::State &state) { check<in___FilterCheckLiteral>(state); }
void BM_FilterCheckLiteralThreads4(benchmark::State &state) { check<in___FilterCheckLiteral>(state); }
BENCHMARK(BM_FilterCheckLiteralThreads1)->Arg(1000)->Threads(1)->UseRealTime();
BENCHMARK(BM_FilterCheckLiteralThreads4)->Arg(1000)->Threads(4)->UseRealTime();

void BM_QosStackOptions(benchmark::State &state)
{
    pb::Ref<IN_QOS_OPTIONS> o(inQosOptionsCreate());
    inQosOptionsSetDefaults(&o, IN_QOS_DEFAULTS_VOICE);
    pb::Ref<IN_QOS_STACK> stack(inQosStackCreate(o.get(), nullptr));
    for (auto _ : state) {
        IN_QOS_OPTIONS *read = inQosStackOptions(stack.get());
        benchmark::DoNotOptimize(inQosOptionsLayer3Tos(read));
        inQosOptionsRelease(read);
    }
}
BENCHMARK(BM_QosStackOptions);

PB_SORT_DEFINE(benchSortBackend, nullptr, "BENCH_MAP_BACKEND", nullptr, nullptr, nullptr);
void noAnchor(PB_OBJ *, TR_ANCHOR *) {}
IN_TCP_CHANNEL_PEER *noTcp(PB_OBJ *, IN_TCP_CHANNEL_PEER *, TR_ANCHOR *) { return nullptr; }
IN_TCP_CHANNEL_LISTENER_PEER *noListener(PB_OBJ *, IN_TCP_CHANNEL_LISTENER_PEER *, TR_ANCHOR *) { return nullptr; }
IN_UDP_CHANNEL_PEER *noUdp(PB_OBJ *, IN_UDP_CHANNEL_PEER *, TR_ANCHOR *) { return nullptr; }
IN_MAP_STACK_PEER *benchPeer(PB_OBJ *, PB_OBJ *backend) { return inMapStackPeerCreate(backend, noAnchor, noTcp, noListener, noUdp); }

void BM_MapStackPeer(benchmark::State &state)
{
    pb::Ref<IN_MAP_STACK_BACKEND> registration(inMapStackBackendCreate(&benchSortBackend, benchPeer, nullptr));
    pb::Ref<PB_OBJ> backend(static_cast<PB_OBJ *>(pb___ObjCreate(sizeof(PB_OBJ), &benchSortBackend)));
    pb::Ref<IN_MAP_OPTIONS> o(inMapOptionsCreate());
    inMapOptionsSetBackendStack(&o, backend.get());
    pb::Ref<IN_MAP_STACK> stack(inMapStackCreate(o.get(), nullptr));
    for (auto _ : state) {
        IN_MAP_STACK_PEER *peer = inMapStackPeer(stack.get());
        benchmark::DoNotOptimize(peer);
        inMapStackPeerRelease(peer);
    }
}
BENCHMARK(BM_MapStackPeer);

// The plain way to hand out a shared immutable value: a mutex and a shared_ptr copy.
void BM_MutexSharedPtrCopy(benchmark::State &state)
{
    std::mutex m;
    auto value = std::make_shared<int>(0xB8);
    for (auto _ : state) {
        std::shared_ptr<int> copy;
        {
            std::lock_guard<std::mutex> lock(m);
            copy = value;
        }
        benchmark::DoNotOptimize(*copy);
    }
}
BENCHMARK(BM_MutexSharedPtrCopy);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (!inModule()->startup())
        return 1;
    {
        bench::RatioReporter reporter({
            {"BM_FilterCheck/1", "BM_FilterCheckLiteral/1"},
            {"BM_FilterCheck/10", "BM_FilterCheckLiteral/10"},
            {"BM_FilterCheck/100", "BM_FilterCheckLiteral/100"},
            {"BM_FilterCheck/1000", "BM_FilterCheckLiteral/1000"},
            {"BM_FilterCheck/10000", "BM_FilterCheckLiteral/10000"},
            {"BM_FilterCheckThreads2/1000", "BM_FilterCheckThreads1/1000"},
            {"BM_FilterCheckThreads4/1000", "BM_FilterCheckThreads1/1000"},
            {"BM_FilterCheckThreads8/1000", "BM_FilterCheckThreads1/1000"},
            {"BM_PrivateRangesThreads2/1000", "BM_PrivateRangesThreads1/1000"},
            {"BM_PrivateRangesThreads4/1000", "BM_PrivateRangesThreads1/1000"},
            {"BM_PrivateRangesThreads8/1000", "BM_PrivateRangesThreads1/1000"},
            {"BM_FilterCheckThreads4/1000", "BM_PrivateRangesThreads4/1000"},
            {"BM_FilterCheckHeldThreads4/1000", "BM_FilterCheckThreads4/1000"},
            {"BM_FilterCheckLiteralThreads4/1000", "BM_FilterCheckLiteralThreads1/1000"},
            {"BM_QosStackOptions", "BM_MutexSharedPtrCopy"},
            {"BM_MapStackPeer", "BM_MutexSharedPtrCopy"},
        });
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    filters.clear();
    benchmark::Shutdown();
    inModule()->shutdown();
    inModule()->shutdownWait();
    return 0;
}
