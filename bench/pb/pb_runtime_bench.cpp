// Costs of the runtime's hottest paths next to the plain C/C++ operations they replace.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "pb/pb_boxed_int.h"
#include "pb/pb_obj.h"
#include "pb/pb_string.h"

namespace {

void BM_BareAtomicAddSub(benchmark::State &state)
{
    int64_t counter = 1;
    for (auto _ : state) {
        __atomic_fetch_add(&counter, 1, __ATOMIC_RELAXED);
        __atomic_fetch_sub(&counter, 1, __ATOMIC_ACQ_REL);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_BareAtomicAddSub);

void BM_ObjRetainRelease(benchmark::State &state)
{
    PB_BOXED_INT *obj = pbBoxedIntCreate(1);
    for (auto _ : state) {
        pbObjRetain(obj);
        pbObjRelease(obj);
        benchmark::ClobberMemory();
    }
    pbObjRelease(obj);
}
BENCHMARK(BM_ObjRetainRelease);

struct SMALL_OBJ {
    PB___OBJ_HEADER header;
    int64_t value;
};
const PB_SORT kSmallSort = {PB___STATIC_HEADER(PB___OBJ_KIND_SORT), nullptr, "BENCH_SMALL", nullptr, nullptr, nullptr, {}};

void BM_MallocFree(benchmark::State &state)
{
    for (auto _ : state) {
        void *p = std::malloc(sizeof(SMALL_OBJ));
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_MallocFree);

void BM_ObjCreateFree(benchmark::State &state)
{
    for (auto _ : state) {
        void *p = pb___ObjCreate(sizeof(SMALL_OBJ), &kSmallSort);
        benchmark::DoNotOptimize(p);
        pbObjRelease(p);
    }
}
BENCHMARK(BM_ObjCreateFree);

void BM_SnprintfToStdString(benchmark::State &state)
{
    const char *host = "host.example";
    long long port = 5060;
    for (auto _ : state) {
        std::string out(64, '\0');
        int n = std::snprintf(out.data(), out.size(), "%s:%lld", host, port);
        out.resize(static_cast<size_t>(n));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SnprintfToStdString);

void BM_FormatStringInt(benchmark::State &state)
{
    PB_STRING *host = pbStringCreateFromCstr("host.example", -1);
    PB_INT port = 5060;
    for (auto _ : state) {
        PB_STRING *out = pbStringCreateFormatCstr("%s:%i", -1, host, port);
        benchmark::DoNotOptimize(out);
        pbObjRelease(out);
    }
    pbObjRelease(host);
}
BENCHMARK(BM_FormatStringInt);

} // namespace
