// Trace throughput and retained memory.
// - lines/s: the same total of 82-character text lines split over 1, 2, 4 and 8 threads, each writing
//   its own stream, into memory only and with a trace file; the ratios "1 thread / N threads" are the
//   speed-ups (time for the same work), so 4 or more at 8 threads means the streams do not serialise.
//   The peer, plain buffers: each thread copies the same lines into blocks of its own under a lock of
//   its own, the least any per-stream design does; its speed-ups show what the machine gives in
//   this run (a shared, busy machine gives less than 8 cores to 8 threads).
// - retained memory: 100 live streams x 10 000 lines of 82 characters; resident growth read from
//   /proc/self/statm before and after, against the same texts kept as plain std::string in a deque
//   (the cheapest peer that keeps everything).
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../bench_ratio.hpp"

#include "pb/pb_ref.hpp"
#include "tr/tr_memory.h"
#include "tr/tr_stream.h"
#include "tr/tr_system.h"

namespace {

// 82 characters, like a typical "[function()] what happened" line.
const char kLine[] = "[sipTransactionProcess()] state: proceeding -> completed, timer K armed for 500 ms";
static_assert(sizeof kLine - 1 == 82, "an 82-character line");

constexpr long kTotalLines = 2000000;

double residentBytes()
{
    long pages = 0, resident = 0;
    std::FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    std::fclose(f);
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

constexpr int kStreams = 100;
constexpr int kLinesPerStream = 10000;

// Resident growth in a child process of its own, so that memory freed by earlier runs is not reused
// and hidden: work() fills memory and returns residentBytes() while everything is still held.
// -1 when the child fails.
template <class Work>
double residentGrowthInChild(Work work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        close(fds[0]);
        const double before = residentBytes();
        const double growth = work() - before;
        ssize_t n = write(fds[1], &growth, sizeof growth);
        _exit(n == sizeof growth ? 0 : 1);
    }
    close(fds[1]);
    double growth = -1;
    if (read(fds[0], &growth, sizeof growth) != sizeof growth)
        growth = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? growth : -1;
}

void BM_RetainedMemory(benchmark::State &state)
{
    for (auto _ : state) {
        const double growth = residentGrowthInChild([] {
            std::vector<pb::Ref<TR_STREAM>> streams;
            for (int s = 0; s < kStreams; ++s)
                streams.emplace_back(trStreamCreateCstr("BENCH_CONNECTION", -1));
            for (int i = 0; i < kLinesPerStream; ++i)
                for (auto &s : streams)
                    trStreamTextCstr(s.get(), kLine, 82);
            return residentBytes();
        });
        if (growth < 0)
            state.SkipWithError("measuring child failed");
        state.counters["resident_growth_MB"] = growth / 1e6;
    }
}
BENCHMARK(BM_RetainedMemory)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RetainedMemoryPlainStrings(benchmark::State &state)
{
    for (auto _ : state) {
        const double growth = residentGrowthInChild([] {
            std::vector<std::deque<std::string>> streams(kStreams);
            for (int i = 0; i < kLinesPerStream; ++i)
                for (auto &s : streams)
                    s.emplace_back(kLine, 82);
            benchmark::DoNotOptimize(streams.data());
            return residentBytes();
        });
        if (growth < 0)
            state.SkipWithError("measuring child failed");
        state.counters["resident_growth_MB"] = growth / 1e6;
    }
}
BENCHMARK(BM_RetainedMemoryPlainStrings)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void writeLines(int threads)
{
    const long perThread = kTotalLines / threads;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([perThread] {
            pb::Ref<TR_STREAM> s(trStreamCreateCstr("BENCH_WRITER", -1));
            for (long i = 0; i < perThread; ++i)
                trStreamTextCstr(s.get(), kLine, 82);
        });
    }
    for (std::thread &w : workers)
        w.join();
}

void BM_LinesToMemory(benchmark::State &state)
{
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state)
        writeLines(threads);
    state.SetItemsProcessed(state.iterations() * kTotalLines);
}
BENCHMARK(BM_LinesToMemory)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(3)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PlainBuffers(benchmark::State &state)
{
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const long perThread = kTotalLines / threads;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([perThread] {
                constexpr size_t block = 16 * 1024, entry = 96, kept = 60;
                std::mutex m;
                std::deque<std::unique_ptr<char[]>> blocks;
                size_t used = block;
                for (long i = 0; i < perThread; ++i) {
                    std::lock_guard<std::mutex> lock(m);
                    if (used + entry > block) {
                        blocks.emplace_back(new char[block]);
                        used = 0;
                        if (blocks.size() > kept)
                            blocks.pop_front();
                    }
                    std::memcpy(blocks.back().get() + used, kLine, 82);
                    used += entry;
                }
                benchmark::DoNotOptimize(blocks.back().get());
            });
        }
        for (std::thread &w : workers)
            w.join();
    }
    state.SetItemsProcessed(state.iterations() * kTotalLines);
}
BENCHMARK(BM_PlainBuffers)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(3)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);

std::string filePath()
{
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/bench_tr_" + std::to_string(getpid()) + ".log";
}

void BM_LinesToFile(benchmark::State &state)
{
    const int threads = static_cast<int>(state.range(0));
    const std::string path = filePath();
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(path.c_str());
        if (!trSystemSetFileCstr(path.c_str(), -1)) {
            state.SkipWithError("cannot open the trace file");
            break;
        }
        state.ResumeTiming();
        writeLines(threads);
        // Closing waits until every line is in the file: the time counts the whole way to the file.
        trSystemSetFileCstr(nullptr, 0);
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * kTotalLines);
}
BENCHMARK(BM_LinesToFile)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// Resident growth per benchmark, kept for the ratio line (the reporter compares times only).
class Reporter : public bench::RatioReporter {
public:
    using bench::RatioReporter::RatioReporter;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        bench::RatioReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            auto c = r.counters.find("resident_growth_MB");
            if (c != r.counters.end())
                growth_[r.run_name.function_name] = c->second.value;
        }
    }
    void Finalize() override
    {
        bench::RatioReporter::Finalize();
        const double ours = growth("BM_RetainedMemory"), peer = growth("BM_RetainedMemoryPlainStrings");
        if (ours >= 0 && peer > 0)
            std::printf("ratio %-32s / %-28s %.2f  (resident growth %.1f MB / %.1f MB)\n", "BM_RetainedMemory",
                        "BM_RetainedMemoryPlainStrings", ours / peer, ours, peer);
        std::fflush(stdout);
    }

private:
    double growth(const std::string &name) const
    {
        auto it = growth_.find(name);
        return it == growth_.end() ? -1 : it->second;
    }
    std::map<std::string, double> growth_;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Speed-ups: time of 1 thread over time of N threads for the same number of lines.
    Reporter reporter({
        {"BM_LinesToMemory/1", "BM_LinesToMemory/2"},
        {"BM_LinesToMemory/1", "BM_LinesToMemory/4"},
        {"BM_LinesToMemory/1", "BM_LinesToMemory/8"},
        {"BM_LinesToFile/1", "BM_LinesToFile/2"},
        {"BM_LinesToFile/1", "BM_LinesToFile/4"},
        {"BM_LinesToFile/1", "BM_LinesToFile/8"},
        {"BM_PlainBuffers/1", "BM_PlainBuffers/2"},
        {"BM_PlainBuffers/1", "BM_PlainBuffers/4"},
        {"BM_PlainBuffers/1", "BM_PlainBuffers/8"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
