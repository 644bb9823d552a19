// Finding and decoding one instance's block in a large config.toml, against a full parse of
// the same document by a general TOML parser (toml++), and the scanner's growth with size.
//
//   FindAndDecode/1000   scan 1,000 peer blocks (~1 MB), find the last instance by name,
//                        collect its web_service sections, decode its settings;
//   TomlppParse/1000     toml::parse of the same document (the baseline);
//   Scan/N               the section scanner alone over N blocks (expected O(N)).
//
// After the runs the program prints the baseline-to-ours ratio (goal: at least 5) and the
// scanner's time per block at each size (flat when growth is linear).

#include "zendrova/configuration/PeerSettings.hpp"
#include "zendrova/configuration/TOML.hpp"
#include "zendrova/configuration/TOMLSectionScanner.hpp"

#include <benchmark/benchmark.h>
#include <toml++/toml.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace zendrova;

std::string instanceName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "peer-%04d", index);
    return name;
}

// One peer block of about 1 KB in the shapes users and older builds leave behind: comments,
// arrays over several lines, a multi-line string holding brackets, a foreign sub-table and,
// for every tenth block, legacy web_service sections.
std::string peerBlock(int index) {
    const auto name = instanceName(index);
    const auto n = std::to_string(index);
    std::string block;
    block += "# " + name + ": generated for the benchmark\n";
    block += "[[peer]]   # instance " + n + "\n";
    block += "name = \"" + name + "\"\n";
    block += "display_name = \"Peer number " + n + " \\\"quoted\\\"\"\n";
    block += "rendezvous_endpoints = [\n";
    block += "  \"zendrova://rendezvous-a.example.net\", # primary\n";
    block += "  'rendezvous-b.example.net:7000',\n";
    block += "]\n";
    block += "password = \"correct-horse-battery-staple-" + n + "\"\n";
    block += "mesh_name = \"Mesh " + n + "\"\n";
    block += "mesh_name_rev = " + n + "\n";
    block += "overlay_cidr = \"10." + std::to_string(index % 250) + ".0.0/16\"\n";
    block += "link_mode = \"direct-only\"\n";
    block += "relay_endpoints = [\"zendrova://relay.example.net\"]\n";
    block += "enable_tun = true\n";
    block += "shell_access = \"owner\"\n";
    block += "shell_user = \"ops\"\n";
    block += "desktop_access = \"admin\"\n";
    block += "export_root = \"/srv/share/" + n + "\"\n";
    block += "files_access = \"member\"\n";
    block += "files_write_access = \"admin\"\n";
    if (index % 10 != 0) {
        block += "expose_ports = [\n";
        block += "  \"80\",\n";
        block += "  \"https://8443=wiki:/w@admin\", # the wiki\n";
        block += "  \"3000=grafana\",\n";
        block += "]\n";
    }
    block += "ports_access = \"member\"\n";
    block += "tx_dup_small = 2\n";
    block += "congestion = \"bbr\"\n";
    block += "cipher = \"aes-256-gcm\"\n";
    block += "mtu = 1_380\n";
    block += "quic_timeout_ms = 30_000\n";
    block += "udp_mode = \"datagram\"\n";
    block += "punch_keepalive_ms = 15000\n";
    block += "punch_timeout_ms = 2500\n";
    block += "mesh_id = \"6F1C2A4E-" + n + "\"\n";
    block += "notes = \"\"\"\n";
    block += "Written by hand. [[peer]] inside a string is no header,\n";
    block += "[nor is this] line.\n";
    block += "\"\"\"\n";
    block += "\n";
    block += "[peer.metrics]   # a table of another program\n";
    block += "enabled = true\n";
    block += "targets = [ \"prometheus\", \"statsd\" ]\n";
    block += "\n";
    if (index % 10 == 0) {
        block += "[[peer.web_service]]\n";
        block += "name = \"wiki\"\n";
        block += "port = 8080\n";
        block += "path = \"/w\"\n";
        block += "tls = true\n";
        block += "\n";
        block += "[[peer.web_service]]\n";
        block += "name = \"grafana\"\n";
        block += "port = 3_000\n";
        block += "\n";
    }
    return block;
}

std::string document(int blocks) {
    std::string text = "# Mesh configuration shared by the app, the daemons and the user.\n"
                       "[general]\n"
                       "theme = \"dark\"\n"
                       "\n";
    for (int i = 1; i <= blocks; ++i) {
        text += peerBlock(i);
    }
    return text;
}

const std::string& cachedDocument(int blocks) {
    static std::map<int, std::string> documents;
    auto& text = documents[blocks];
    if (text.empty()) {
        text = document(blocks);
    }
    return text;
}

bool hasPath(const TOMLSection& section, std::initializer_list<std::string_view> parts) {
    return section.path && std::equal(section.path->begin(), section.path->end(), parts.begin(), parts.end());
}

// What reading one instance's settings costs the application: scan, find the block by name
// (the default name for a block without one), collect its web_service sections, decode.
PeerSettings findAndDecode(std::string_view text, const std::string& instance) {
    const auto sections = TOMLSectionScanner::scan(text);
    const TOMLSection* block = nullptr;
    bool inside = false;
    std::vector<std::string> webServices;
    for (const auto& section : sections) {
        if (hasPath(section, {"peer"})) {
            inside = TOML::blockName(section.text).value_or("default") == instance;
            if (inside && block == nullptr) {
                block = &section;
            }
        } else if (inside && hasPath(section, {"peer", "web_service"})) {
            webServices.push_back(section.text);
        }
    }
    if (block == nullptr) {
        return PeerSettings(instance);
    }
    return PeerSettings::decodeBlock(block->text, webServices, PeerSettings(instance));
}

constexpr int documentBlocks = 1000;

void FindAndDecode(benchmark::State& state) {
    const auto& text = cachedDocument(static_cast<int>(state.range(0)));
    const auto instance = instanceName(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(findAndDecode(text, instance));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(FindAndDecode)->Arg(documentBlocks)->Unit(benchmark::kMillisecond);

void TomlppParse(benchmark::State& state) {
    const auto& text = cachedDocument(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto table = toml::parse(text);
        benchmark::DoNotOptimize(table);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(TomlppParse)->Arg(documentBlocks)->Unit(benchmark::kMillisecond);

void Scan(benchmark::State& state) {
    const auto& text = cachedDocument(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(TOMLSectionScanner::scan(text));
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(Scan)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Keeps each run's CPU time per iteration (steadier than wall time on a shared machine) so the
// ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                seconds_[run.benchmark_name()] = run.cpu_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const {
        const auto name = [](const char* bench, int n) { return std::string(bench) + "/" + std::to_string(n); };
        const auto ours = seconds_.find(name("FindAndDecode", documentBlocks));
        const auto baseline = seconds_.find(name("TomlppParse", documentBlocks));
        if (ours != seconds_.end() && baseline != seconds_.end()) {
            const auto bytes = cachedDocument(documentBlocks).size();
            std::printf("\ndocument: %d peer blocks, %zu bytes\n", documentBlocks, bytes);
            std::printf("CPU time: find and decode one block %.3f ms; toml++ full parse %.3f ms\n", ours->second * 1e3,
                        baseline->second * 1e3);
            std::printf("ratio toml++ / find-and-decode: %.1fx (goal: at least 5x)\n", baseline->second / ours->second);
        }
        std::printf("scanner time per block (flat when growth is linear):\n");
        for (const int n : {250, 500, 1000, 2000, 4000}) {
            if (const auto run = seconds_.find(name("Scan", n)); run != seconds_.end()) {
                std::printf("  %5d blocks: %.3f us per block\n", n, run->second * 1e6 / n);
            }
        }
    }

private:
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // The baseline must accept the document, or the comparison means nothing.
    try {
        (void)toml::parse(cachedDocument(documentBlocks));
    } catch (const toml::parse_error& error) {
        std::fprintf(stderr, "toml++ rejects the benchmark document: %s\n", error.what());
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
