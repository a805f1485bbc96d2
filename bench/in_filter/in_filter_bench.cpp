// Filter checks at 1 to 10 000 addresses, the lock-free range set against the literal walk over the
// same filter's address vector under its region, and on 1 and 4 threads; reading a QoS stack's
// options and a map stack's peer as a channel does on creation, against a mutex-guarded shared_ptr
// copy. Ratios (ours / peer) are printed after the run; for the thread pair a ratio of 0.25 means four
// times the throughput of one thread. On a busy machine run with --benchmark_repetitions=5.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "../bench_ratio.hpp"

#include "in/filter/in_filter.h"
#include "in/in_module.h"
#include "in/map/in_map_stack.h"
#include "in/map/in_map_stack_backend.h"
#include "in/qos/in_qos_stack.h"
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

template <PB_BOOL (*Check)(IN_FILTER *, IN_ADDRESS *)>
void check(benchmark::State &state)
{
    pb::Ref<IN_FILTER> f;
    {
        std::lock_guard<std::mutex> lock(made);
        auto &slot = filters[static_cast<int>(state.range(0))];
        if (!slot)
            slot = makeFilter(static_cast<int>(state.range(0)));
        f = slot;
    }
    auto p = probes(f.get());
    size_t i = 0;
    int allowed = 0;
    for (auto _ : state) {
        allowed += Check(f.get(), p[i++ & 63].get());
        benchmark::DoNotOptimize(allowed);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FilterCheck(benchmark::State &state) { check<inFilterCheck>(state); }
void BM_FilterCheckLiteral(benchmark::State &state) { check<in___FilterCheckLiteral>(state); }
BENCHMARK(BM_FilterCheck)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_FilterCheckLiteral)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

void BM_FilterCheckThreads1(benchmark::State &state) { check<inFilterCheck>(state); }
void BM_FilterCheckThreads4(benchmark::State &state) { check<inFilterCheck>(state); }
void BM_FilterCheckLiteralThreads1(benchmark::State &state) { check<in___FilterCheckLiteral>(state); }
void BM_FilterCheckLiteralThreads4(benchmark::State &state) { check<in___FilterCheckLiteral>(state); }
BENCHMARK(BM_FilterCheckThreads1)->Arg(1000)->Threads(1)->UseRealTime();
BENCHMARK(BM_FilterCheckThreads4)->Arg(1000)->Threads(4)->UseRealTime();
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
            {"BM_FilterCheckThreads4/1000", "BM_FilterCheckThreads1/1000"},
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
