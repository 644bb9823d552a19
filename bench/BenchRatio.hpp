#pragma once

// A console reporter that also keeps each benchmark's time per iteration, so a program can print
// how it compares with its baseline measured in the same run. CPU time is kept (steadier on a
// shared machine) except for benchmarks that ask for real time, where other threads do the work.
// With --benchmark_repetitions the median of the repetitions is used; on a busy machine run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zendrova::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            const auto name = run.run_name.str();
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && !medians_.contains(name);
            if ((median || single) && run.iterations > 0) {
                const double total = name.ends_with("/real_time") ? run.real_accumulated_time : run.cpu_accumulated_time;
                seconds_[name] = total / static_cast<double>(run.iterations);
                if (median) {
                    medians_.insert(name);
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration of the named benchmark, when it ran.
    std::optional<double> seconds(const std::string& name) const {
        const auto found = seconds_.find(name);
        return found == seconds_.end() ? std::nullopt : std::optional(found->second);
    }

    // Prints ours/baseline time (lower is better) with the goal, when both ran.
    void printTimeRatio(const std::string& ours, const std::string& baseline, const char* goal) const {
        const auto a = seconds(ours);
        const auto b = seconds(baseline);
        if (a && b) {
            std::printf("%s / %s: %.2fx the time (goal: %s)\n", ours.c_str(), baseline.c_str(), *a / *b, goal);
        }
    }

    // Prints ours/baseline throughput (higher is better) with the goal, when both ran.
    void printThroughputRatio(const std::string& ours, const std::string& baseline, const char* goal) const {
        const auto a = seconds(ours);
        const auto b = seconds(baseline);
        if (a && b) {
            std::printf("%s / %s: %.0f%% of the throughput (goal: %s)\n", ours.c_str(), baseline.c_str(),
                        100.0 * *b / *a, goal);
        }
    }

private:
    std::map<std::string, double> seconds_;
    std::set<std::string> medians_;  // names whose time is the median of repetitions
};

// Runs the registered benchmarks with a RatioReporter and hands it to `summary` afterwards.
template <typename Summary>
int runWithRatios(int argc, char** argv, Summary&& summary) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    summary(reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace zendrova::bench
