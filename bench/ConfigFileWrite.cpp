// Writing one instance into a shared config.toml of 10, 100 and 1,000 peer blocks: a write that
// changes the block against the unchanged write that only checks and resets permissions.
// Prints the time per write, the ratio changing/unchanged (which must be at least 3) and the
// marginal cost of one more block between the sizes (which stays flat when the cost is linear).
// A changing write is dominated by its two fsyncs, a fixed cost; spliceOnly shows its text work.

#include "zendrova/configuration/ConfigFile.hpp"
#include "zendrova/configuration/ConfigFileEdits.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

using zendrova::ConfigFile;
using zendrova::PeerSettings;

// A mesh directory in $TMPDIR holding a config.toml with `blocks` foreign instances around ours.
class Fixture {
public:
    explicit Fixture(int blocks) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zendrova-bench.XXXXXX";
        root_ = ::mkdtemp(pattern.data());
        std::filesystem::create_directories(root_ / ".zendrova");
        file_ = ConfigFile{root_ / ".zendrova" / "config.toml", "bench"};
        std::string text = "# shared by several programs\n[ui]\ntheme = \"dark\"\n";
        for (int i = 0; i < blocks; ++i) {
            text += "\n[[peer]]\nname = \"peer" + std::to_string(i) + "\"\nmesh_id = \"m" + std::to_string(i) +
                    "\"\nrendezvous_endpoints = [\"zendrova://rv" + std::to_string(i) +
                    ".example\"]\nshell_access = \"owner\"\ndesktop_access = \"off\"\nfiles_access = \"off\"\n"
                    "files_write_access = \"off\"\nports_access = \"off\"\nmtu = 1400\nunknown_key = 'kept'\n";
            if (i == blocks / 2) {
                text += "\n[[peer]]\nname = \"bench\"\nmesh_id = \"ours\"\n";
            }
        }
        std::ofstream(file_.path) << text;
    }
    ~Fixture() { std::filesystem::remove_all(root_); }

    const ConfigFile& file() const { return file_; }

private:
    std::filesystem::path root_;
    ConfigFile file_;
};

PeerSettings settingsNamed(const char* displayName) {
    PeerSettings settings("bench");
    settings.displayName = displayName;
    settings.rendezvousEndpoints = {"rv.example"};
    return settings;
}

void changingWrite(benchmark::State& state) {
    const Fixture fixture(static_cast<int>(state.range(0)));
    const PeerSettings variants[] = {settingsNamed("A"), settingsNamed("B")};
    std::size_t i = 0;
    for (auto _ : state) {
        fixture.file().write(variants[i++ % 2], "pw", std::vector<std::string>{"rv.example"},
                             zendrova::ConfigMembershipIntent::any);
    }
}

void unchangedWrite(benchmark::State& state) {
    const Fixture fixture(static_cast<int>(state.range(0)));
    const auto settings = settingsNamed("A");
    fixture.file().write(settings, "pw", std::vector<std::string>{"rv.example"}, zendrova::ConfigMembershipIntent::any);
    for (auto _ : state) {
        fixture.file().write(settings, "pw", std::vector<std::string>{"rv.example"},
                             zendrova::ConfigMembershipIntent::any);
    }
}

// The text work of a changing write without the disk: scan, re-render and splice.
void spliceOnly(benchmark::State& state) {
    const Fixture fixture(static_cast<int>(state.range(0)));
    const auto text = fixture.file().read();
    const auto settings = settingsNamed("B");
    for (auto _ : state) {
        benchmark::DoNotOptimize(splice(fixture.file(), text, settings, "pw"));
    }
}

BENCHMARK(changingWrite)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(unchangedWrite)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(spliceOnly)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Keeps every run's time per write so the comparison can be printed after the table.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.error_message.empty()) {
                const auto name = run.benchmark_name();
                const auto slash = name.find('/');
                times[name.substr(0, slash)][std::stoi(name.substr(slash + 1))] =
                    run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::map<int, double>> times;  // microseconds per write
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& changing = reporter.times["changingWrite"];
    const auto& unchanged = reporter.times["unchangedWrite"];
    std::printf("\n%8s %14s %14s %16s %16s %8s\n", "blocks", "changing us", "unchanged us", "changing us/blk",
                "unchanged us/blk", "ratio");
    for (const auto& [blocks, time] : changing) {
        const auto skip = unchanged.find(blocks);
        if (skip == unchanged.end()) {
            continue;
        }
        std::printf("%8d %14.1f %14.1f %16.3f %16.3f %7.1fx\n", blocks, time, skip->second, time / blocks,
                    skip->second / blocks, time / skip->second);
    }
    // Linear growth: the extra cost of each added block stays the same from size to size.
    for (const auto& [name, series] : reporter.times) {
        std::printf("%-15s marginal us/block:", name.c_str());
        for (auto it = series.begin(); std::next(it) != series.end(); ++it) {
            const auto next = std::next(it);
            std::printf("  %d->%d %.3f", it->first, next->first, (next->second - it->second) / (next->first - it->first));
        }
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
