// Writing the host's desktop option into a config.toml whose desktop section holds many lines
// that look exactly like the option's entry (inside a multi-line string before the real one),
// against one plain parse of the same file.
//
//   Splice/N      DesktopHostSettings::splice of a file with N look-alike lines;
//   PlainParse/N  the section scanner and the entry scan over the same file (the baseline).
//
// The splice must stay within a small factor of the plain parse at every size (goal: at most
// 5x); a splice that reworked the section per look-alike would grow with N against the baseline.

#include "BenchRatio.hpp"

#include "zendrova/configuration/DesktopHostSettings.hpp"
#include "zendrova/configuration/TOML.hpp"
#include "zendrova/configuration/TOMLSectionScanner.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

using namespace zendrova;

constexpr int sizes[] = {1'000, 8'000};

std::string fileWith(int lookAlikes) {
    std::string text = "[[peer]]\nname = \"work\"\n\n[desktop]\nnote = \"\"\"\n";
    for (int i = 0; i < lookAlikes; ++i) {
        text += "virtual_display = false\n";
    }
    text += "\"\"\"\nvirtual_display = false\n";
    return text;
}

void splice(benchmark::State& state) {
    const std::string text = fileWith(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto spliced = DesktopHostSettings{true}.splice(text);
        benchmark::DoNotOptimize(spliced.data());
    }
}

void plainParse(benchmark::State& state) {
    const std::string text = fileWith(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::size_t count = 0;
        for (const auto& section : TOMLSectionScanner::scan(text)) {
            count += TOML::entries(section.text).size();
        }
        benchmark::DoNotOptimize(count);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (const int n : sizes) {
        benchmark::RegisterBenchmark("Splice", splice)->Arg(n)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("PlainParse", plainParse)
            ->Arg(n)
            ->Unit(benchmark::kMicrosecond);
    }
    return bench::runWithRatios(argc, argv, [](const bench::RatioReporter& reporter) {
        for (const int n : sizes) {
            const auto suffix = "/" + std::to_string(n);
            reporter.printTimeRatio("Splice" + suffix, "PlainParse" + suffix, "at most 5x");
        }
    });
}
