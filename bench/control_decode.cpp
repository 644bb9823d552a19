// Decoding daemon replies into records against parsing the same lines with the bare JSON
// reader: the records may cost at most twice the parse.

#include "BenchRatio.hpp"
#include "zendrova/common/JsonRecord.hpp"
#include "zendrova/control/ControlResponse.hpp"

#include <string>

namespace {

// Raw string literals let the JSON quotes stand unescaped, and the adjacent pieces join into one
// line without a newline. Each piece ends at its first closing parenthesis followed by a quote, so
// that pair can't appear inside the JSON text.
std::string statusLine() {
    return R"({"kind":"status","peer_id":"Q2xhaXJlLU1hY0Jvb2stUHJvLWtleS0wMDAx","display_name":"Claire's MacBook Pro",)"
           R"("rendezvous":"rv.zendrova.example:443","rendezvous_endpoints":["203.0.113.7:443","[2001:db8::7]:443"],)"
           R"("overlay_ip":"100.96.12.34","connected":true,"uptime_ms":987654321,"link_mode":"auto","privileged":false,)"
           R"("tun":true,"shell":true,"files":true,"nfs":false,"desktop":true,"desktop_control":true,)"
           R"("desktop_hosting":false,"desktop_screen_recording":true,"desktop_accessibility":true,)"
           R"("desktop_virtual_display":"on","web_services":[{"name":"Grafana","port":3000,"path":"/d","tls":false,)"
           R"("level":"member"},{"name":"Jupyter","port":8888,"path":"/","tls":true,"level":"admin"}],)"
           R"("desktop_viewer":true,"mesh_id":"mesh-8f3a","role":"admin","members_fp":"sha256:5d41402abc4b2a76",)"
           R"("access":{"desktop":"admin","files":"member","files_write":"owner","ports":"member","shell":"admin"},)"
           R"("port_access":[{"port":3000,"level":"member"},{"port":8888,"level":"admin"}],"all_ports_access":"member"})";
}

// Builds the reply by appending one object per peer, with values derived from the index so that
// neighbouring entries differ. Zero peers gives an empty array, which is still valid JSON.
std::string peerListLine(int peers) {
    std::string line = R"({"kind":"peer_list","rendezvous_live":true,"peers":[)";
    for (int i = 0; i < peers; ++i) {
        // The comma goes before each entry but the first, because JSON allows none after the last.
        if (i > 0) {
            line += ',';
        }
        const auto n = std::to_string(i);
        line += R"({"peer_id":"cGVlci1rZXktMDAwMDAwMDAw)" + n + R"(","display_name":"Workstation )" + n +
                R"(","overlay_ip":"100.96.)" + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1) +
                R"(","online":)" + (i % 3 == 0 ? "false" : "true") + R"(,"link":")" +
                (i % 4 == 0 ? "relayed" : "direct") + R"(","rtt_ms":)" + std::to_string(5 + i % 90) +
                R"(,"in_bytes":)" + std::to_string(1'000'000ull * static_cast<unsigned long long>(i + 1)) +
                R"(,"out_bytes":)" + std::to_string(777'000ull * static_cast<unsigned long long>(i + 1)) +
                R"(,"device_type":"laptop","role":"member","added_by":"admin-key",)"
                R"("access":{"desktop":"off","files":"member","shell":"admin"}})";
    }
    return line + "]}";
}

// Built once during static initialization, so neither line's construction is timed, and both
// benchmarks of a pair read the same bytes.
const std::string status = statusLine();
const std::string peerList = peerListLine(500);

void DecodeStatus(benchmark::State& state) {
    for (auto _ : state) {
        // DoNotOptimize keeps the compiler from dropping a decode whose result is otherwise
        // unused.
        benchmark::DoNotOptimize(zendrova::ControlResponse::decode(status));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * status.size()));
}
void ParseStatus(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(zendrova::json::parse(status));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * status.size()));
}
void DecodePeerList500(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(zendrova::ControlResponse::decode(peerList));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * peerList.size()));
}
void ParsePeerList500(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(zendrova::json::parse(peerList));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * peerList.size()));
}

// Each benchmark registers under its function name, and main looks results up by those strings, so
// a rename has to be made in both places.
BENCHMARK(DecodeStatus);
BENCHMARK(ParseStatus);
BENCHMARK(DecodePeerList500);
BENCHMARK(ParsePeerList500);

}  // namespace

int main(int argc, char** argv) {
    return zendrova::bench::runWithRatios(argc, argv, [](const zendrova::bench::RatioReporter& reporter) {
        reporter.printTimeRatio("DecodeStatus", "ParseStatus", "at most 2x");
        reporter.printTimeRatio("DecodePeerList500", "ParsePeerList500", "at most 2x");
    });
}
