// Decoding an SRV answer next to ldns's ldns_wire2pkt (a full message decoder, like ours) and
// c-ares's ares_parse_srv_reply (which keeps only the SRV records of the answer section). Each side
// starts from the same bytes and includes freeing what it made. Two answers: the one dnsmasq sent
// (tests/in/dns/fixtures/srv.bin: four SRV records with uncompressed targets, seven addresses whose
// owners are compressed) and one built here with every name compressed, targets included. Then the
// SRV order of use on growing inputs, with the fitted complexity. The Read pairs also ask every SRV
// and address record for its data, which the decoder makes into objects only then.
// After the run the ratios (ours / theirs) are printed, from the medians when the run has
// repetitions; on a busy machine run with --benchmark_repetitions=9
// --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <ares.h>
#include <ldns/ldns.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../bench_ratio.hpp"

#include "in/dns/in_dns_data_in_srv.h"
#include "in/dns/in_dns_message.h"
#include "pb/pb_ref.hpp"

namespace {

std::vector<uint8_t> capturedAnswer()
{
    std::ifstream in(std::string(BRIVANTEQ_SOURCE_DIR) + "/tests/in/dns/fixtures/srv.bin", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        std::fprintf(stderr, "srv.bin not found\n");
        std::exit(1);
    }
    return bytes;
}

// _sip._udp.example.test SRV: four targets sipN.example.test (each "sipN" + a pointer to
// "example.test" of the question), then an A and an AAAA record per target whose owners point at
// the targets, then EDNS.
std::vector<uint8_t> compressedAnswer()
{
    std::vector<uint8_t> b;
    auto u8 = [&](int v) { b.push_back(static_cast<uint8_t>(v)); };
    auto u16 = [&](int v) { u8(v >> 8); u8(v & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(static_cast<int>(v >> 16)); u16(static_cast<int>(v & 0xFFFF)); };
    auto label = [&](const char *s) { u8(static_cast<int>(std::strlen(s))); for (const char *p = s; *p; ++p) u8(*p); };
    auto pointer = [&](int offset) { u8(0xC0 | (offset >> 8)); u8(offset & 0xFF); };
    u16(0x4242); u16(0x8580); u16(1); u16(4); u16(0); u16(9);
    label("_sip"); label("_udp");
    const int exampleTest = static_cast<int>(b.size());
    label("example"); label("test"); u8(0);
    u16(33); u16(1);
    const int priority[] = {10, 10, 20, 20}, weight[] = {60, 40, 10, 0};
    int targets[4];
    for (int i = 0; i < 4; ++i) {
        pointer(12);
        u16(33); u16(1); u32(600);
        u16(6 + 5 + 2);
        u16(priority[i]); u16(weight[i]); u16(5060 + i);
        targets[i] = static_cast<int>(b.size());
        char name[5] = {'s', 'i', 'p', static_cast<char>('1' + i), 0};
        label(name);
        pointer(exampleTest);
    }
    for (int i = 0; i < 4; ++i) {
        pointer(targets[i]);
        u16(1); u16(1); u32(600); u16(4); u32(0xC0000200u + static_cast<uint32_t>(i));
        pointer(targets[i]);
        u16(28); u16(1); u32(600); u16(16);
        u32(0x20010DB8u); u32(0); u32(0); u32(static_cast<uint32_t>(i + 1));
    }
    u8(0); u16(41); u16(1232); u32(0); u16(0);
    return b;
}

const std::vector<uint8_t> &answer(int which)
{
    static const std::vector<uint8_t> captured = capturedAnswer();
    static const std::vector<uint8_t> compressed = compressedAnswer();
    return which == 0 ? captured : compressed;
}

void ours(benchmark::State &state, int which)
{
    const std::vector<uint8_t> &bytes = answer(which);
    pb::Ref<PB_BUFFER> buffer(pbBufferCreateFromBytesCopy(bytes.data(), static_cast<PB_INT>(bytes.size())));
    {
        pb::Ref<IN_DNS_MESSAGE> check(inDnsMessageTryDecode(buffer.get()));
        if (!check || inDnsMessageAnswerLength(check.get()) != 4) {
            state.SkipWithError("our decoder refused the answer");
            return;
        }
    }
    for (auto _ : state) {
        IN_DNS_MESSAGE *msg = inDnsMessageTryDecode(buffer.get());
        benchmark::DoNotOptimize(msg);
        inDnsMessageRelease(msg);
    }
}

// Our decode as a resolver uses it: every SRV and address record's data is asked for once (the
// decoder makes those data objects on the first request), like the replies c-ares hands out.
void oursRead(benchmark::State &state, int which)
{
    const std::vector<uint8_t> &bytes = answer(which);
    pb::Ref<PB_BUFFER> buffer(pbBufferCreateFromBytesCopy(bytes.data(), static_cast<PB_INT>(bytes.size())));
    auto readAll = [](IN_DNS_MESSAGE *msg) {
        PB_INT objects = 0;
        const PB_INT answers = inDnsMessageAnswerLength(msg), additional = inDnsMessageAdditionalLength(msg);
        for (PB_INT i = 0; i < answers + additional; ++i) {
            IN_DNS_RESOURCE_RECORD *rr = i < answers ? inDnsMessageAnswerResourceRecordAt(msg, i)
                                                     : inDnsMessageAdditionalResourceRecordAt(msg, i - answers);
            PB_OBJ *data = nullptr;
            switch (inDnsResourceRecordType(rr)) {
            case IN_DNS_RECORD_TYPE_SRV: data = inDnsDataInSrvObj(inDnsResourceRecordInSrv(rr)); break;
            case IN_DNS_RECORD_TYPE_A: data = inAddressObj(inDnsResourceRecordInA(rr)); break;
            case IN_DNS_RECORD_TYPE_AAAA: data = inAddressObj(inDnsResourceRecordInAaaa(rr)); break;
            default: break;
            }
            objects += data != nullptr;
            benchmark::DoNotOptimize(data);
            pbObjRelease(data);
            inDnsResourceRecordRelease(rr);
        }
        return objects;
    };
    {
        pb::Ref<IN_DNS_MESSAGE> check(inDnsMessageTryDecode(buffer.get()));
        // Captured: four SRV and seven address records; built here: four SRV and eight addresses.
        if (!check || readAll(check.get()) != (which == 0 ? 11 : 12)) {
            state.SkipWithError("our decoder refused the answer or lost data");
            return;
        }
    }
    for (auto _ : state) {
        IN_DNS_MESSAGE *msg = inDnsMessageTryDecode(buffer.get());
        benchmark::DoNotOptimize(readAll(msg));
        inDnsMessageRelease(msg);
    }
}

void ldns(benchmark::State &state, int which)
{
    const std::vector<uint8_t> &bytes = answer(which);
    for (auto _ : state) {
        ldns_pkt *pkt = nullptr;
        if (ldns_wire2pkt(&pkt, bytes.data(), bytes.size()) != LDNS_STATUS_OK) {
            state.SkipWithError("ldns refused the answer");
            return;
        }
        benchmark::DoNotOptimize(pkt);
        ldns_pkt_free(pkt);
    }
}

void cares(benchmark::State &state, int which)
{
    const std::vector<uint8_t> &bytes = answer(which);
    for (auto _ : state) {
        ares_srv_reply *reply = nullptr;
        if (ares_parse_srv_reply(bytes.data(), static_cast<int>(bytes.size()), &reply) != ARES_SUCCESS) {
            state.SkipWithError("c-ares refused the answer");
            return;
        }
        benchmark::DoNotOptimize(reply);
        ares_free_data(reply);
    }
}

void BM_OursDecodeCaptured(benchmark::State &s) { ours(s, 0); }
void BM_LdnsWire2pktCaptured(benchmark::State &s) { ldns(s, 0); }
void BM_CaresParseSrvCaptured(benchmark::State &s) { cares(s, 0); }
void BM_OursDecodeCompressed(benchmark::State &s) { ours(s, 1); }
void BM_OursDecodeReadCaptured(benchmark::State &s) { oursRead(s, 0); }
void BM_OursDecodeReadCompressed(benchmark::State &s) { oursRead(s, 1); }
void BM_LdnsWire2pktCompressed(benchmark::State &s) { ldns(s, 1); }
void BM_CaresParseSrvCompressed(benchmark::State &s) { cares(s, 1); }

// One priority of weighted and weight-0 records: the case in which a walk per draw is quadratic.
void BM_SrvOrder(benchmark::State &state)
{
    const PB_INT n = state.range(0);
    pb::Ref<PB_VECTOR> v(pbVectorCreate());
    pb::Ref<PB_STRING> target(pbStringCreateFromCstr("sip.example", -1));
    for (PB_INT i = 0; i < n; ++i) {
        pb::Ref<IN_DNS_DATA_IN_SRV> srv(inDnsDataInSrvCreate(1 + i % 3, i % 5 == 0 ? 0 : 1 + i % 100, 5060,
                                                             target.get()));
        pbVectorAppendObj(&v, inDnsDataInSrvObj(srv.get()));
    }
    for (auto _ : state) {
        PB_VECTOR *ordered = inDnsDataInSrvVectorOrder(v.get());
        benchmark::DoNotOptimize(ordered);
        pbVectorRelease(ordered);
    }
    state.SetComplexityN(n);
}

} // namespace

BENCHMARK(BM_OursDecodeCaptured);
BENCHMARK(BM_LdnsWire2pktCaptured);
BENCHMARK(BM_CaresParseSrvCaptured);
BENCHMARK(BM_OursDecodeCompressed);
BENCHMARK(BM_LdnsWire2pktCompressed);
BENCHMARK(BM_CaresParseSrvCompressed);
BENCHMARK(BM_OursDecodeReadCaptured);
BENCHMARK(BM_OursDecodeReadCompressed);
BENCHMARK(BM_SrvOrder)->RangeMultiplier(4)->Range(16, 16384)->Complexity();

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({
        {"BM_OursDecodeCaptured", "BM_LdnsWire2pktCaptured"},
        {"BM_OursDecodeCaptured", "BM_CaresParseSrvCaptured"},
        {"BM_OursDecodeCompressed", "BM_LdnsWire2pktCompressed"},
        {"BM_OursDecodeCompressed", "BM_CaresParseSrvCompressed"},
        {"BM_OursDecodeReadCaptured", "BM_CaresParseSrvCaptured"},
        {"BM_OursDecodeReadCompressed", "BM_CaresParseSrvCompressed"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
