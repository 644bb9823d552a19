#pragma once

// Runs the registered benchmarks and then prints, for each pair (ours, baseline), the ratio
// of their mean time per iteration against the goal: CPU time of the measuring thread, or
// wall-clock time where the work happens on other threads or in the kernel.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zendrova::bench {

struct RatioGoal {
    std::string ours;
    std::string baseline;
    double atMost = 0;       // 0: report the ratio without a goal
    bool wallClock = false;  // compare wall-clock rather than CPU time
};

class TimeCollector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                const double iterations = static_cast<double>(run.iterations);
                cpuNanos[run.run_name.function_name] = run.cpu_accumulated_time * 1e9 / iterations;
                wallNanos[run.run_name.function_name] = run.real_accumulated_time * 1e9 / iterations;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> cpuNanos;   // per iteration
    std::map<std::string, double> wallNanos;  // per iteration
};

inline int runWithRatios(int argc, char** argv, const std::vector<RatioGoal>& goals) {
    benchmark::Initialize(&argc, argv);
    TimeCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    for (const auto& goal : goals) {
        const auto& nanos = goal.wallClock ? collector.wallNanos : collector.cpuNanos;
        const auto ours = nanos.find(goal.ours);
        const auto baseline = nanos.find(goal.baseline);
        if (ours == nanos.end() || baseline == nanos.end()) {
            continue;
        }
        const double ratio = ours->second / baseline->second;
        if (goal.atMost > 0) {
            std::printf("ratio %s / %s = %.2f (goal at most %.2f): %s\n", goal.ours.c_str(), goal.baseline.c_str(),
                        ratio, goal.atMost, ratio <= goal.atMost ? "met" : "MISSED");
        } else {
            std::printf("ratio %s / %s = %.2f\n", goal.ours.c_str(), goal.baseline.c_str(), ratio);
        }
    }
    return 0;
}

}  // namespace zendrova::bench
