// The ratio lines every bench_* prints after its run: ours / peer, from the time per iteration of
// each benchmark. With repetitions the median counts (also under --benchmark_report_aggregates_only,
// where the single runs never reach the reporter); without, the one run. Below 1 means we are faster.
#ifndef BENCH_RATIO_HPP
#define BENCH_RATIO_HPP

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Pair {
        const char *ours;
        const char *peer;
    };

    // cpuTime: compare CPU time instead of real time (for benchmarks whose real time includes waits
    // that are no work of either side).
    explicit RatioReporter(std::vector<Pair> pairs, bool cpuTime = false) : pairs_(std::move(pairs)), cpu_(cpuTime) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.error_occurred)
                continue;
            // The name without "/real_time", "/iterations:N" and the aggregate's suffix.
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty())
                name += "/" + r.run_name.args;
            const double t = cpu_ ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median")
                    medians_[name] = t;
            } else {
                single_[name] = t;
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        bool header = false;
        for (const Pair &p : pairs_) {
            const double a = time(p.ours), b = time(p.peer);
            if (a <= 0 || b <= 0)
                continue;
            if (!header) {
                std::printf("\nratios, ours / peer (time per iteration%s; below 1 is faster):\n",
                            medians_.empty() ? "" : ", medians");
                header = true;
            }
            std::printf("ratio %-32s / %-28s %.2f\n", p.ours, p.peer, a / b);
        }
        std::fflush(stdout);
    }

    // The time that counts for a benchmark, 0 when it did not run.
    double time(const std::string &name) const
    {
        auto m = medians_.find(name);
        if (m != medians_.end())
            return m->second;
        auto s = single_.find(name);
        return s == single_.end() ? 0 : s->second;
    }

private:
    std::vector<Pair> pairs_;
    bool cpu_;
    std::map<std::string, double> medians_;
    std::map<std::string, double> single_;
};

} // namespace bench

#endif
