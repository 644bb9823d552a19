// Locating the command-line tool: the candidate list over a PATH of N distinct directories,
// against resolving each of the same N locations alone (the floor: the file-system lookups the
// list cannot avoid).
//
//   Candidates/N  CLIResolver::candidates with a PATH of N directories;
//   ResolveEach/N resolvingSymlinks of each of those N locations, nothing more (the baseline).
//
// Dropping repeated locations must not rescan the list for every entry: the ratio stays flat as
// N grows (goal: at most 2x at every size).

#include "BenchRatio.hpp"

#include "zendrova/lifecycle/CLIResolver.hpp"
#include "zendrova/lifecycle/VersionProbe.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

using namespace zendrova;

constexpr int sizes[] = {1'000, 8'000};

std::string pathOf(int directories) {
    std::string path;
    for (int i = 0; i < directories; ++i) {
        if (i != 0) {
            path += ':';
        }
        path += "/nonexistent/zendrova-bench/";
        path += std::to_string(i);
    }
    return path;
}

void candidates(benchmark::State& state) {
    const EnvironmentMap environment{{"PATH", pathOf(static_cast<int>(state.range(0)))}};
    for (auto _ : state) {
        auto found = CLIResolver::candidates(environment, "/nonexistent/home");
        benchmark::DoNotOptimize(found.data());
    }
}

void resolveEach(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            auto resolved = resolvingSymlinks("/nonexistent/zendrova-bench/" + std::to_string(i) + "/zendrova");
            benchmark::DoNotOptimize(resolved.native().data());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (const int n : sizes) {
        benchmark::RegisterBenchmark("Candidates", candidates)->Arg(n)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("ResolveEach", resolveEach)->Arg(n)->Unit(benchmark::kMillisecond);
    }
    return bench::runWithRatios(argc, argv, [](const bench::RatioReporter& reporter) {
        for (const int n : sizes) {
            const auto suffix = "/" + std::to_string(n);
            reporter.printTimeRatio("Candidates" + suffix, "ResolveEach" + suffix, "at most 2x");
        }
    });
}
