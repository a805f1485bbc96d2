// Punycode and IDNA ToASCII next to libidn's punycode_encode, punycode_decode and
// idna_to_ascii_8z. The Punycode pairs start from each side's natural input (runtime strings here,
// code point arrays for libidn) and include making the result (a runtime string here, a caller
// buffer for libidn). ToASCII runs under one contract on both sides: UTF-8 C text in, the name
// checked, a new heap C text out. After the run each pair's ratio (ours / libidn) is printed,
// from the medians when the run has repetitions; on a busy machine run with
// --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <idna.h>
#include <punycode.h>

#include <cstdlib>
#include <string>

#include "../bench_ratio.hpp"

#include "in/dns/in_dns_idna.h"
#include "in/dns/in_dns_punycode.h"
#include "pb/pb_mem.h"
#include "pb/pb_ref.hpp"

namespace {

const std::u32string kShort = U"b\u00FCcher";
const std::u32string kJapanese =
    U"\u306A\u305C\u307F\u3093\u306A\u65E5\u672C\u8A9E\u3092\u8A71\u3057\u3066\u304F\u308C\u306A\u3044\u306E\u304B";
const std::u32string kMixed = U"T\u1EA1isaoh\u1ECDkh\u00F4ngth\u1EC3ch\u1EC9n\u00F3iti\u1EBFngVi\u1EC7t";

const char *const kNameMixed = "www.b\u00FCcher.example";
const char *const kNameAscii = "www.example.com";
const char *const kNameCjk = "\u65E5\u672C\u8A9E.\u30C6\u30B9\u30C8.jp";

pb::Ref<PB_STRING> chars(const std::u32string &s)
{
    return pb::Ref<PB_STRING>(
        pbStringCreateFromChars(reinterpret_cast<const PB_CHAR *>(s.data()), static_cast<PB_INT>(s.size())));
}

std::string libidnEncode(const std::u32string &s)
{
    char out[256];
    size_t n = sizeof out;
    punycode_encode(s.size(), reinterpret_cast<const punycode_uint *>(s.data()), nullptr, &n, out);
    return std::string(out, n);
}

void oursEncode(benchmark::State &state, const std::u32string &text)
{
    pb::Ref<PB_STRING> s = chars(text);
    for (auto _ : state) {
        PB_STRING *r = inDnsPunycodeTryEncode(s.get(), -1);
        benchmark::DoNotOptimize(r);
        pbStringRelease(r);
    }
}

void theirsEncode(benchmark::State &state, const std::u32string &text)
{
    char out[256];
    for (auto _ : state) {
        size_t n = sizeof out;
        benchmark::DoNotOptimize(punycode_encode(text.size(), reinterpret_cast<const punycode_uint *>(text.data()),
                                                 nullptr, &n, out));
        benchmark::ClobberMemory();
    }
}

// The buffer forms have libidn's contract: code points in, a caller's buffer out.
void oursEncodeChars(benchmark::State &state, const std::u32string &text)
{
    PB_CHAR out[256];
    for (auto _ : state) {
        benchmark::DoNotOptimize(in___DnsPunycodeEncodeChars(reinterpret_cast<const PB_CHAR *>(text.data()),
                                                             static_cast<PB_INT>(text.size()), out, 256));
        benchmark::ClobberMemory();
    }
}

void oursDecodeChars(benchmark::State &state, const std::u32string &text)
{
    std::string encoded = libidnEncode(text);
    std::u32string in(encoded.begin(), encoded.end());
    PB_CHAR out[256];
    for (auto _ : state) {
        benchmark::DoNotOptimize(in___DnsPunycodeDecodeChars(reinterpret_cast<const PB_CHAR *>(in.data()),
                                                             static_cast<PB_INT>(in.size()), out, 256));
        benchmark::ClobberMemory();
    }
}

void oursDecode(benchmark::State &state, const std::u32string &text)
{
    std::string encoded = libidnEncode(text);
    pb::Ref<PB_STRING> s(pbStringCreateFromCstr(encoded.c_str(), -1));
    for (auto _ : state) {
        PB_STRING *r = inDnsPunycodeTryDecode(s.get(), -1);
        benchmark::DoNotOptimize(r);
        pbStringRelease(r);
    }
}

void theirsDecode(benchmark::State &state, const std::u32string &text)
{
    std::string encoded = libidnEncode(text);
    punycode_uint out[256];
    for (auto _ : state) {
        size_t n = 256;
        benchmark::DoNotOptimize(punycode_decode(encoded.size(), encoded.c_str(), &n, out, nullptr));
        benchmark::ClobberMemory();
    }
}

// What idna_to_ascii_8z does for its caller: reads the C text, refuses a bad name and hands back a
// new C text, also when the name is ASCII already.
void oursToAscii(benchmark::State &state, const char *name)
{
    for (auto _ : state) {
        pb::Ref<PB_STRING> s(pbStringCreateFromCstr(name, -1));
        if (!inDnsIdnaDomainNameOk(s.get())) {
            state.SkipWithError("name refused");
            break;
        }
        pb::Ref<PB_STRING> r(inDnsIdnaDomainNameToAscii(s.get()));
        char *out = pbStringConvertToCstr(r.get(), nullptr);
        benchmark::DoNotOptimize(out);
        pbMemFree(out);
    }
}

void theirsToAscii(benchmark::State &state, const char *name)
{
    for (auto _ : state) {
        char *out = nullptr;
        if (idna_to_ascii_8z(name, &out, IDNA_ALLOW_UNASSIGNED) != IDNA_SUCCESS) {
            state.SkipWithError("libidn refused the name");
            break;
        }
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
}

// The floor of every string form: making and releasing the runtime string of a result.
void BM_RuntimeStringOfResultShort(benchmark::State &state)
{
    std::string encoded = libidnEncode(kShort);
    std::u32string result(encoded.begin(), encoded.end());
    for (auto _ : state) {
        PB_STRING *r = pbStringCreateFromChars(reinterpret_cast<const PB_CHAR *>(result.data()),
                                               static_cast<PB_INT>(result.size()));
        benchmark::DoNotOptimize(r);
        pbStringRelease(r);
    }
}

void BM_OursEncodeShort(benchmark::State &s) { oursEncode(s, kShort); }
void BM_LibidnEncodeShort(benchmark::State &s) { theirsEncode(s, kShort); }
void BM_OursEncodeJapanese(benchmark::State &s) { oursEncode(s, kJapanese); }
void BM_LibidnEncodeJapanese(benchmark::State &s) { theirsEncode(s, kJapanese); }
void BM_OursEncodeMixed(benchmark::State &s) { oursEncode(s, kMixed); }
void BM_LibidnEncodeMixed(benchmark::State &s) { theirsEncode(s, kMixed); }
void BM_OursDecodeShort(benchmark::State &s) { oursDecode(s, kShort); }
void BM_LibidnDecodeShort(benchmark::State &s) { theirsDecode(s, kShort); }
void BM_OursDecodeJapanese(benchmark::State &s) { oursDecode(s, kJapanese); }
void BM_LibidnDecodeJapanese(benchmark::State &s) { theirsDecode(s, kJapanese); }
void BM_OursDecodeMixed(benchmark::State &s) { oursDecode(s, kMixed); }
void BM_LibidnDecodeMixed(benchmark::State &s) { theirsDecode(s, kMixed); }
void BM_OursEncodeCharsShort(benchmark::State &s) { oursEncodeChars(s, kShort); }
void BM_OursEncodeCharsJapanese(benchmark::State &s) { oursEncodeChars(s, kJapanese); }
void BM_OursEncodeCharsMixed(benchmark::State &s) { oursEncodeChars(s, kMixed); }
void BM_OursDecodeCharsShort(benchmark::State &s) { oursDecodeChars(s, kShort); }
void BM_OursDecodeCharsJapanese(benchmark::State &s) { oursDecodeChars(s, kJapanese); }
void BM_OursDecodeCharsMixed(benchmark::State &s) { oursDecodeChars(s, kMixed); }
void BM_OursToAsciiMixed(benchmark::State &s) { oursToAscii(s, kNameMixed); }
void BM_LibidnToAsciiMixed(benchmark::State &s) { theirsToAscii(s, kNameMixed); }
void BM_OursToAsciiAscii(benchmark::State &s) { oursToAscii(s, kNameAscii); }
void BM_LibidnToAsciiAscii(benchmark::State &s) { theirsToAscii(s, kNameAscii); }
void BM_OursToAsciiCjk(benchmark::State &s) { oursToAscii(s, kNameCjk); }
void BM_LibidnToAsciiCjk(benchmark::State &s) { theirsToAscii(s, kNameCjk); }

} // namespace

BENCHMARK(BM_RuntimeStringOfResultShort);
BENCHMARK(BM_OursEncodeShort);
BENCHMARK(BM_LibidnEncodeShort);
BENCHMARK(BM_OursEncodeJapanese);
BENCHMARK(BM_LibidnEncodeJapanese);
BENCHMARK(BM_OursEncodeMixed);
BENCHMARK(BM_LibidnEncodeMixed);
BENCHMARK(BM_OursDecodeShort);
BENCHMARK(BM_LibidnDecodeShort);
BENCHMARK(BM_OursDecodeJapanese);
BENCHMARK(BM_LibidnDecodeJapanese);
BENCHMARK(BM_OursDecodeMixed);
BENCHMARK(BM_LibidnDecodeMixed);
BENCHMARK(BM_OursEncodeCharsShort);
BENCHMARK(BM_OursEncodeCharsJapanese);
BENCHMARK(BM_OursEncodeCharsMixed);
BENCHMARK(BM_OursDecodeCharsShort);
BENCHMARK(BM_OursDecodeCharsJapanese);
BENCHMARK(BM_OursDecodeCharsMixed);
BENCHMARK(BM_OursToAsciiMixed);
BENCHMARK(BM_LibidnToAsciiMixed);
BENCHMARK(BM_OursToAsciiAscii);
BENCHMARK(BM_LibidnToAsciiAscii);
BENCHMARK(BM_OursToAsciiCjk);
BENCHMARK(BM_LibidnToAsciiCjk);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({
        {"BM_OursEncodeShort", "BM_LibidnEncodeShort"},
        {"BM_OursEncodeJapanese", "BM_LibidnEncodeJapanese"},
        {"BM_OursEncodeMixed", "BM_LibidnEncodeMixed"},
        {"BM_OursDecodeShort", "BM_LibidnDecodeShort"},
        {"BM_OursDecodeJapanese", "BM_LibidnDecodeJapanese"},
        {"BM_OursDecodeMixed", "BM_LibidnDecodeMixed"},
        {"BM_OursEncodeCharsShort", "BM_LibidnEncodeShort"},
        {"BM_OursEncodeCharsJapanese", "BM_LibidnEncodeJapanese"},
        {"BM_OursEncodeCharsMixed", "BM_LibidnEncodeMixed"},
        {"BM_OursDecodeCharsShort", "BM_LibidnDecodeShort"},
        {"BM_OursDecodeCharsJapanese", "BM_LibidnDecodeJapanese"},
        {"BM_OursDecodeCharsMixed", "BM_LibidnDecodeMixed"},
        {"BM_OursToAsciiMixed", "BM_LibidnToAsciiMixed"},
        {"BM_OursToAsciiAscii", "BM_LibidnToAsciiAscii"},
        {"BM_OursToAsciiCjk", "BM_LibidnToAsciiCjk"},
        {"BM_RuntimeStringOfResultShort", "BM_LibidnEncodeShort"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
