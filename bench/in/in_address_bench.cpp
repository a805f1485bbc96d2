// IP address text to object and back, next to the C library's inet_pton and inet_ntop. Parsing
// includes creating (and releasing) the address object; printing includes the runtime string.
// After the run each pair's ratio (ours / C library) is printed, from the medians when the run has
// repetitions. On a busy machine run with --benchmark_repetitions=9
// --benchmark_enable_random_interleaving=true so that both sides of a pair see the same load.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>

#include <string>

#include "../bench_ratio.hpp"

#include "in/base/in_address.h"
#include "pb/pb_ref.hpp"

namespace {

const char *const kV4 = "192.168.100.200";
const char *const kV6 = "2001:db8:85a3::8a2e:370:7334";

void BM_InetPtonV4(benchmark::State &state)
{
    struct in_addr a;
    for (auto _ : state) {
        benchmark::DoNotOptimize(inet_pton(AF_INET, kV4, &a));
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_InetPtonV4);

void BM_InetPtonV6(benchmark::State &state)
{
    struct in6_addr a;
    for (auto _ : state) {
        benchmark::DoNotOptimize(inet_pton(AF_INET6, kV6, &a));
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_InetPtonV6);

void parseString(benchmark::State &state, const char *text)
{
    pb::Ref<PB_STRING> s(pbStringCreateFromCstr(text, -1));
    for (auto _ : state) {
        IN_ADDRESS *a = inAddressTryCreateFromString(s.get());
        benchmark::DoNotOptimize(a);
        inAddressRelease(a);
    }
}

void parseCstr(benchmark::State &state, const char *text)
{
    for (auto _ : state) {
        IN_ADDRESS *a = inAddressTryCreateFromCstr(text, -1);
        benchmark::DoNotOptimize(a);
        inAddressRelease(a);
    }
}

void BM_InAddressFromStringV4(benchmark::State &state) { parseString(state, kV4); }
void BM_InAddressFromStringV6(benchmark::State &state) { parseString(state, kV6); }
void BM_InAddressFromCstrV4(benchmark::State &state) { parseCstr(state, kV4); }
void BM_InAddressFromCstrV6(benchmark::State &state) { parseCstr(state, kV6); }
BENCHMARK(BM_InAddressFromStringV4);
BENCHMARK(BM_InAddressFromStringV6);
BENCHMARK(BM_InAddressFromCstrV4);
BENCHMARK(BM_InAddressFromCstrV6);

void ntop(benchmark::State &state, int family, const char *text)
{
    unsigned char bytes[16];
    inet_pton(family, text, bytes);
    char out[INET6_ADDRSTRLEN];
    for (auto _ : state) {
        benchmark::DoNotOptimize(inet_ntop(family, bytes, out, sizeof(out)));
        benchmark::ClobberMemory();
    }
}

void toString(benchmark::State &state, const char *text)
{
    pb::Ref<IN_ADDRESS> a(inAddressTryCreateFromCstr(text, -1));
    for (auto _ : state) {
        PB_STRING *s = inAddressToString(a.get());
        benchmark::DoNotOptimize(s);
        pbStringRelease(s);
    }
}

void BM_InetNtopV4(benchmark::State &state) { ntop(state, AF_INET, kV4); }
void BM_InetNtopV6(benchmark::State &state) { ntop(state, AF_INET6, kV6); }
void BM_InAddressToStringV4(benchmark::State &state) { toString(state, kV4); }
void BM_InAddressToStringV6(benchmark::State &state) { toString(state, kV6); }
BENCHMARK(BM_InetNtopV4);
BENCHMARK(BM_InetNtopV6);
BENCHMARK(BM_InAddressToStringV4);
BENCHMARK(BM_InAddressToStringV6);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({
        {"BM_InAddressFromStringV4", "BM_InetPtonV4"}, {"BM_InAddressFromCstrV4", "BM_InetPtonV4"},
        {"BM_InAddressFromStringV6", "BM_InetPtonV6"}, {"BM_InAddressFromCstrV6", "BM_InetPtonV6"},
        {"BM_InAddressToStringV4", "BM_InetNtopV4"},   {"BM_InAddressToStringV6", "BM_InetNtopV6"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
