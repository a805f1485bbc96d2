// Dictionaries at scale, each case against std::map doing the same work in the same run: 10^6 random
// string keys inserted, 10^5 integer keys inserted and then deleted in random order, and reading a
// 10^5 entry dictionary by index. Every iteration times ours and the peer back to back; the best of
// the iterations counts, and "ratio ... ours/peer" is printed (below 1 means we are faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "pb/pb_boxed_int.h"
#include "pb/pb_dict.h"
#include "pb/pb_obj.h"
#include "pb/pb_string.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Keys of 8 to 24 letters, so that most need a heap block on both sides.
std::vector<std::u32string> randomKeys(size_t n, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::vector<std::u32string> keys(n);
    for (auto &k : keys) {
        size_t len = 8 + rng() % 17;
        for (size_t i = 0; i < len; ++i)
            k.push_back(static_cast<char32_t>('a' + rng() % 26));
    }
    return keys;
}

// Records the best time of each side over the iterations and reports both and their ratio.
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

void BM_DictInsertRandomStringKeys(benchmark::State &state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<std::u32string> text = randomKeys(n, 7);
    std::vector<PB_STRING *> keys;
    keys.reserve(n);
    for (auto &t : text)
        keys.push_back(pbStringCreateFromChars(reinterpret_cast<const PB_CHAR *>(t.data()), static_cast<PB_INT>(t.size())));
    PB_OBJ *value = pbBoxedIntObj(pbBoxedIntCreate(1));
    Pair best;
    size_t sizes = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            PB_DICT *d = pbDictCreate();
            for (PB_STRING *k : keys)
                pbDictSetStringKey(&d, k, value);
            sizes += static_cast<size_t>(pbDictLength(d));
            pbObjRelease(d);
        }
        best.ours = std::min(best.ours, secondsSince(t0));
        t0 = Clock::now();
        {
            std::map<std::u32string, PB_OBJ *> m;
            for (const auto &t : text)
                m.emplace(t, value);
            sizes -= m.size();
        }
        best.peer = std::min(best.peer, secondsSince(t0));
    }
    if (sizes)
        state.SkipWithError("sizes differ");
    best.report(state, ("insert random string keys, n=" + std::to_string(n)).c_str());
    for (PB_STRING *k : keys)
        pbObjRelease(k);
    pbObjRelease(value);
}
BENCHMARK(BM_DictInsertRandomStringKeys)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_DictInsertThenDeleteIntKeys(benchmark::State &state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    std::mt19937_64 rng(3);
    std::vector<PB_INT> keys(n);
    for (auto &k : keys)
        k = static_cast<PB_INT>(rng() >> 1);
    std::vector<PB_INT> order = keys;
    std::shuffle(order.begin(), order.end(), rng);
    PB_OBJ *value = pbBoxedIntObj(pbBoxedIntCreate(1));
    Pair best;
    size_t left = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            PB_DICT *d = pbDictCreate();
            for (PB_INT k : keys)
                pbDictSetIntKey(&d, k, value);
            for (PB_INT k : order)
                pbDictDelIntKey(&d, k);
            left += static_cast<size_t>(pbDictLength(d));
            pbObjRelease(d);
        }
        best.ours = std::min(best.ours, secondsSince(t0));
        t0 = Clock::now();
        {
            std::map<PB_INT, PB_OBJ *> m;
            for (PB_INT k : keys)
                m.emplace(k, value);
            for (PB_INT k : order)
                m.erase(k);
            left += m.size();
        }
        best.peer = std::min(best.peer, secondsSince(t0));
    }
    if (left)
        state.SkipWithError("entries left");
    best.report(state, ("insert + delete integer keys, n=" + std::to_string(n)).c_str());
    pbObjRelease(value);
}
BENCHMARK(BM_DictInsertThenDeleteIntKeys)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_DictReadByIndex(benchmark::State &state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    std::mt19937_64 rng(5);
    PB_OBJ *value = pbBoxedIntObj(pbBoxedIntCreate(1));
    PB_DICT *d = pbDictCreate();
    std::map<PB_INT, PB_OBJ *> m;
    for (size_t i = 0; i < n; ++i) {
        PB_INT k = static_cast<PB_INT>(rng() >> 1);
        pbDictSetIntKey(&d, k, value);
        m.emplace(k, value);
    }
    Pair best;
    PB_INT sumOurs = 0, sumPeer = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (PB_INT i = 0, len = pbDictLength(d); i < len; ++i) {
            PB_OBJ *k = pbDictKeyAt(d, i);
            PB_OBJ *v = pbDictValueAt(d, i);
            sumOurs += pbBoxedIntValue(pbBoxedIntFrom(k));
            pbObjRelease(k);
            pbObjRelease(v);
        }
        best.ours = std::min(best.ours, secondsSince(t0));
        t0 = Clock::now();
        for (const auto &[k, v] : m) {
            pbObjRetain(v);
            sumPeer += k;
            pbObjRelease(v);
        }
        best.peer = std::min(best.peer, secondsSince(t0));
    }
    if (sumOurs != sumPeer)
        state.SkipWithError("sums differ");
    best.report(state, ("read every entry by index, n=" + std::to_string(n)).c_str());
    pbObjRelease(d);
    pbObjRelease(value);
}
BENCHMARK(BM_DictReadByIndex)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);

// Lookups by C string and by integer on a 10^4 entry dictionary, next to std::map lookups of the
// same keys (the peer's C-string probe builds a std::string, as a caller holding a char * would).
void BM_DictLookupCstrAndInt(benchmark::State &state)
{
    const size_t n = 10000;
    std::vector<std::string> names(n);
    for (size_t i = 0; i < n; ++i)
        names[i] = "host-" + std::to_string(i * 7919 % 100003) + ".example";
    PB_OBJ *value = pbBoxedIntObj(pbBoxedIntCreate(1));
    PB_DICT *byName = pbDictCreate(), *byNumber = pbDictCreate();
    std::map<std::string, PB_OBJ *> peerByName;
    std::map<PB_INT, PB_OBJ *> peerByNumber;
    for (size_t i = 0; i < n; ++i) {
        pbDictSetCstrKey(&byName, names[i].c_str(), -1, value);
        pbDictSetIntKey(&byNumber, static_cast<PB_INT>(i * 31), value);
        peerByName.emplace(names[i], value);
        peerByNumber.emplace(static_cast<PB_INT>(i * 31), value);
    }
    Pair best;
    size_t hits = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int round = 0; round < 10; ++round)
            for (size_t i = 0; i < n; ++i) {
                PB_OBJ *a = pbDictCstrKey(byName, names[i].c_str(), -1);
                PB_OBJ *b = pbDictIntKey(byNumber, static_cast<PB_INT>(i * 31));
                hits += (a != nullptr) + (b != nullptr);
                pbObjRelease(a);
                pbObjRelease(b);
            }
        best.ours = std::min(best.ours, secondsSince(t0));
        t0 = Clock::now();
        for (int round = 0; round < 10; ++round)
            for (size_t i = 0; i < n; ++i) {
                auto a = peerByName.find(std::string(names[i].c_str()));
                auto b = peerByNumber.find(static_cast<PB_INT>(i * 31));
                if (a != peerByName.end())
                    pbObjRetain(a->second), --hits, pbObjRelease(a->second);
                if (b != peerByNumber.end())
                    pbObjRetain(b->second), --hits, pbObjRelease(b->second);
            }
        best.peer = std::min(best.peer, secondsSince(t0));
    }
    if (hits)
        state.SkipWithError("hits differ");
    best.report(state, "lookup by C string and integer, n=10000");
    pbObjRelease(byName);
    pbObjRelease(byNumber);
    pbObjRelease(value);
}
BENCHMARK(BM_DictLookupCstrAndInt)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
