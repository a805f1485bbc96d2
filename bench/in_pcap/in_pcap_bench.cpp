// One million records of 200-byte UDP payload, written through the UDP tap and, for comparison, by
// libpcap's pcap_dump (the same records: raw IP, IPv4 and UDP headers in front of the payload).
//
// Each pair gives both sides the same buffering. Memory: our memory sink against pcap_dump on an
// open_memstream stream. File, the headline: the runtime's buffered file sink (64 KiB blocks)
// against pcap_dump on a stream given a 64 KiB buffer. File through stdio: our writer on a sink
// that writes through a stdio stream of its own, as pcap_dump_open does, against pcap_dump_open.
// The unbuffered file sink (one write call per piece) is measured for reference only.
// After the run each pair's ratio (ours / libpcap) is printed, from the medians when the run has
// repetitions; below 1 means faster. On a busy machine use --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <pcap/pcap.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../bench_ratio.hpp"

#include "in/pcap/in_pcap_udp_channel.h"
#include "pb/pb_ref.hpp"

namespace {

constexpr int kRecords = 1000000;
constexpr size_t kPayload = 200;

std::string benchPath(const char *name)
{
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/in_pcap_bench_" + std::to_string(getpid()) + "_" + name;
}

const uint8_t *payload()
{
    static uint8_t bytes[kPayload];
    for (size_t i = 0; i < kPayload; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    return bytes;
}

struct Endpoints {
    pb::Ref<IN_UDP_ADDRESS> local;
    pb::Ref<IN_UDP_ADDRESS> remote;
    Endpoints()
    {
        pb::Ref<IN_ADDRESS> l(inAddressTryCreateFromCstr("10.0.0.1", -1));
        pb::Ref<IN_ADDRESS> r(inAddressTryCreateFromCstr("10.0.0.2", -1));
        local.reset(inUdpAddressCreate(l.get(), 5004));
        remote.reset(inUdpAddressCreate(r.get(), 6004));
    }
};

void writeThroughTap(PB_BYTE_SINK *sink)
{
    static Endpoints ends;
    pb::Ref<PB_TIME> sync(pbTimeCreateFromFields(2024, 1, 1, 0, 0, 0));
    pb::Ref<IN_PCAP_WRITER> w(inPcapWriterCreate(sink, 0, sync.get(), -1));
    pb::Ref<IN_PCAP_UDP_CHANNEL> tap(inPcapUdpChannelCreate(w.get(), ends.local.get()));
    const uint8_t *p = payload();
    for (int i = 0; i < kRecords; ++i)
        inPcapUdpChannelSentData(tap.get(), i, ends.remote.get(), p, kPayload);
    if (inPcapWriterEnd(w.get()))
        std::abort();
}

// The same packets for pcap_dump, which takes each packet as one contiguous run of bytes.
void writeWithLibpcap(pcap_dumper_t *d)
{
    uint8_t packet[20 + 8 + kPayload] = {0x45, 0, 0, 20 + 8 + kPayload, 0, 0, 0, 0, 255, 17, 0, 0,
                                         10,   0, 0, 1,                 10, 0, 0, 2,
                                         0x13, 0x8C, 0x17, 0x74, 0, 8 + kPayload, 0, 0};
    const uint8_t *p = payload();
    pcap_pkthdr h{};
    h.caplen = h.len = sizeof packet;
    for (int i = 0; i < kRecords; ++i) {
        h.ts.tv_sec = 1704067200 + i / 1000;
        h.ts.tv_usec = (i % 1000) * 1000;
        std::memcpy(packet + 28, p, kPayload);
        pcap_dump(reinterpret_cast<u_char *>(d), &h, packet);
    }
}

// Both sides must write the same file: its size is shown with each file benchmark.
void fileSize(benchmark::State &state, const std::string &path)
{
    struct stat st {};
    state.counters["file_bytes"] = stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : -1;
}

void setCounters(benchmark::State &state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRecords * static_cast<int64_t>(16 + 28 + kPayload));
}

void BM_TapMemory(benchmark::State &state)
{
    for (auto _ : state) {
        pb::Ref<PB_BYTE_SINK> sink(pbByteSinkCreateMemory(-1));
        writeThroughTap(sink.get());
        benchmark::DoNotOptimize(pbByteSinkBytesWritten(sink.get()));
        state.PauseTiming();
        sink.reset();
        state.ResumeTiming();
    }
    setCounters(state);
}

void BM_LibpcapMemory(benchmark::State &state)
{
    pcap_t *dead = pcap_open_dead(DLT_RAW, 65535);
    for (auto _ : state) {
        char *data = nullptr;
        size_t size = 0;
        FILE *f = open_memstream(&data, &size);
        pcap_dumper_t *d = pcap_dump_fopen(dead, f);
        writeWithLibpcap(d);
        pcap_dump_flush(d);
        benchmark::DoNotOptimize(size);
        pcap_dump_close(d);
        state.PauseTiming();
        std::free(data);
        state.ResumeTiming();
    }
    pcap_close(dead);
    setCounters(state);
}

// A file sink that buffers through a stdio stream of its own.
struct StdioClosure {
    PB___OBJ_HEADER header;
    FILE *file;
};
void stdioFree(PB_OBJ *o) { std::fclose(reinterpret_cast<StdioClosure *>(o)->file); }
PB_SORT_DEFINE(bench___sort_STDIO_SINK, nullptr, "BENCH___STDIO_SINK", stdioFree, nullptr, nullptr);
PB_BOOL stdioWrite(PB_OBJ *c, const uint8_t *bytes, PB_INT length)
{
    return std::fwrite(bytes, 1, static_cast<size_t>(length), reinterpret_cast<StdioClosure *>(c)->file) ==
           static_cast<size_t>(length);
}
PB_BOOL stdioFlush(PB_OBJ *c) { return std::fflush(reinterpret_cast<StdioClosure *>(c)->file) == 0; }

PB_BYTE_SINK *stdioSink(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    auto *c = static_cast<StdioClosure *>(pb___ObjCreate(sizeof(StdioClosure), &bench___sort_STDIO_SINK));
    c->file = f;
    PB_BYTE_SINK *sink = pbByteSinkCreate(stdioWrite, stdioFlush, reinterpret_cast<PB_OBJ *>(c));
    pbObjRelease(c);
    return sink;
}

constexpr size_t kFileBuffer = PB_BYTE_SINK_FILE_BUFFER_SIZE;

void BM_TapBufferedFile(benchmark::State &state)
{
    const std::string path = benchPath("tap_buffered.pcap");
    for (auto _ : state) {
        pb::Ref<PB_BYTE_SINK> sink(
            pbByteSinkTryCreateFileBufferedCstr(path.c_str(), -1, PB_BYTE_SINK_FILE_TRUNCATE, kFileBuffer));
        if (!sink)
            std::abort();
        writeThroughTap(sink.get());
        if (!pbByteSinkFlush(sink.get()))
            std::abort();
        sink.reset();
    }
    fileSize(state, path);
    unlink(path.c_str());
    setCounters(state);
}

// pcap_dump on a stream with the same buffer size as the sink above.
void BM_LibpcapFile64k(benchmark::State &state)
{
    const std::string path = benchPath("libpcap64k.pcap");
    pcap_t *dead = pcap_open_dead(DLT_RAW, 65535);
    static char buffer[kFileBuffer];
    for (auto _ : state) {
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f || setvbuf(f, buffer, _IOFBF, sizeof buffer) != 0)
            std::abort();
        pcap_dumper_t *d = pcap_dump_fopen(dead, f);
        writeWithLibpcap(d);
        pcap_dump_close(d);
    }
    pcap_close(dead);
    fileSize(state, path);
    unlink(path.c_str());
    setCounters(state);
}

void BM_TapFile(benchmark::State &state)
{
    const std::string path = benchPath("tap.pcap");
    for (auto _ : state) {
        pb::Ref<PB_BYTE_SINK> sink(stdioSink(path));
        writeThroughTap(sink.get());
        if (!pbByteSinkFlush(sink.get()))
            std::abort();
        sink.reset(); // closes the file, as pcap_dump_close does
    }
    fileSize(state, path);
    unlink(path.c_str());
    setCounters(state);
}

void BM_TapRuntimeFileSink(benchmark::State &state)
{
    const std::string path = benchPath("tap_unbuffered.pcap");
    for (auto _ : state) {
        pb::Ref<PB_BYTE_SINK> sink(pbByteSinkTryCreateFileCstr(path.c_str(), -1, PB_BYTE_SINK_FILE_TRUNCATE));
        if (!sink)
            std::abort();
        writeThroughTap(sink.get());
        sink.reset();
    }
    fileSize(state, path);
    unlink(path.c_str());
    setCounters(state);
}

void BM_LibpcapFile(benchmark::State &state)
{
    const std::string path = benchPath("libpcap.pcap");
    pcap_t *dead = pcap_open_dead(DLT_RAW, 65535);
    for (auto _ : state) {
        pcap_dumper_t *d = pcap_dump_open(dead, path.c_str());
        if (!d)
            std::abort();
        writeWithLibpcap(d);
        pcap_dump_close(d);
    }
    pcap_close(dead);
    fileSize(state, path);
    unlink(path.c_str());
    setCounters(state);
}

PB_BOOL nullWrite(PB_OBJ *, const uint8_t *, PB_INT) { return PB_TRUE; }
// The tap and writer alone: a sink that drops every byte.
void BM_TapNullSink(benchmark::State &state)
{
    for (auto _ : state) {
        pb::Ref<PB_BYTE_SINK> sink(pbByteSinkCreate(nullWrite, nullptr, nullptr));
        writeThroughTap(sink.get());
    }
    setCounters(state);
}
BENCHMARK(BM_TapNullSink)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TapMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibpcapMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TapBufferedFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibpcapFile64k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TapFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibpcapFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TapRuntimeFileSink)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::RatioReporter reporter({
        {"BM_TapBufferedFile", "BM_LibpcapFile64k"},
        {"BM_TapMemory", "BM_LibpcapMemory"},
        {"BM_TapFile", "BM_LibpcapFile"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
