// Cost of turning viewer input into framed desktop records. Pointer motion and scroll are the
// records a viewer sends at input rate, so their encoding is the one on the hot path.
//
//   Encoder      DesktopClientRecordEncoder::frame: checks the limits, builds the payload and frames
//                it into a fresh byte vector.
//   HandPacked   the same bytes written with memcpy of the byte-swapped fields into a buffer that
//                is reused (the floor: no checks, no allocation).
//   HandPackedVector  the same hand packing into a fresh vector per record, to show how much of
//                the difference is the allocation the encoder's interface implies.
//
// Every run checks first that the hand-packed bytes equal the encoder's, then prints records per
// second for each path and the ratio of each baseline to the encoder.

#include "desktop/DesktopClientRecordEncoder.hpp"
#include "desktop/DesktopWire.hpp"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using zendrova::DesktopClientRecord;
using zendrova::DesktopClientRecordEncoder;
using Pointer = DesktopClientRecord::Pointer;
using Scroll = DesktopClientRecord::Scroll;

constexpr std::size_t inputCount = 1024;  // distinct records cycled through, so nothing is constant

std::vector<Pointer> pointerInputs() {
    std::vector<Pointer> out;
    for (std::size_t i = 0; i < inputCount; ++i) {
        const auto f = static_cast<float>(i) / static_cast<float>(inputCount);
        out.push_back({.displayID = 1, .geometryVersion = 7, .x = f, .y = 1.0f - f, .dx = f / 2, .dy = -f / 4});
    }
    return out;
}

std::vector<Scroll> scrollInputs() {
    std::vector<Scroll> out;
    for (std::size_t i = 0; i < inputCount; ++i) {
        const auto f = static_cast<float>(i) / static_cast<float>(inputCount);
        out.push_back({.seq = static_cast<std::uint32_t>(i),
                       .displayID = 1,
                       .geometryVersion = 7,
                       .phase = DesktopClientRecord::ScrollPhase::changed,
                       .dx = f * 3,
                       .dy = -f * 40,
                       .x = f,
                       .y = 0.5f});
    }
    return out;
}

// --- The hand-packed baseline -------------------------------------------------------------------

constexpr std::size_t headerSize = 5;
constexpr std::size_t pointerFrameSize = headerSize + 24;
constexpr std::size_t scrollFrameSize = headerSize + 29;

std::uint8_t* put(std::uint8_t* at, std::uint8_t value) {
    *at = value;
    return at + 1;
}

std::uint8_t* put(std::uint8_t* at, std::uint32_t value) {
    const std::uint32_t network = htonl(value);
    std::memcpy(at, &network, sizeof network);
    return at + sizeof network;
}

std::uint8_t* put(std::uint8_t* at, float value) { return put(at, std::bit_cast<std::uint32_t>(value)); }

void packPointer(std::uint8_t* out, const Pointer& p) {
    out = put(out, zendrova::DesktopWire::Kind::pointer);
    out = put(out, std::uint32_t{pointerFrameSize - headerSize});
    out = put(out, p.displayID);
    out = put(out, p.geometryVersion);
    out = put(out, p.x);
    out = put(out, p.y);
    out = put(out, p.dx);
    put(out, p.dy);
}

void packScroll(std::uint8_t* out, const Scroll& s) {
    out = put(out, zendrova::DesktopWire::Kind::scroll);
    out = put(out, std::uint32_t{scrollFrameSize - headerSize});
    out = put(out, s.seq);
    out = put(out, s.displayID);
    out = put(out, s.geometryVersion);
    out = put(out, DesktopClientRecord::rawValue(s.phase));
    out = put(out, s.dx);
    out = put(out, s.dy);
    out = put(out, s.x);
    put(out, s.y);
}

// --- Runs ---------------------------------------------------------------------------------------

template <typename Record>
void encoder(benchmark::State& state, const std::vector<Record>& inputs) {
    std::size_t i = 0;
    for (auto _ : state) {
        auto bytes = DesktopClientRecordEncoder::frame(inputs[i++ % inputCount]);
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

template <std::size_t Size, typename Record, typename Pack>
void handPacked(benchmark::State& state, const std::vector<Record>& inputs, Pack pack) {
    std::array<std::uint8_t, Size> buffer{};
    std::size_t i = 0;
    for (auto _ : state) {
        pack(buffer.data(), inputs[i++ % inputCount]);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

template <std::size_t Size, typename Record, typename Pack>
void handPackedVector(benchmark::State& state, const std::vector<Record>& inputs, Pack pack) {
    std::size_t i = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes(Size);
        pack(bytes.data(), inputs[i++ % inputCount]);
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// The baseline only counts if it writes what the encoder writes.
template <std::size_t Size, typename Record, typename Pack>
bool sameBytes(const std::vector<Record>& inputs, Pack pack) {
    for (const auto& input : inputs) {
        std::array<std::uint8_t, Size> packed{};
        pack(packed.data(), input);
        const auto encoded = DesktopClientRecordEncoder::frame(input);
        if (encoded.size() != Size || std::memcmp(encoded.data(), packed.data(), Size) != 0) {
            return false;
        }
    }
    return true;
}

// Keeps the records-per-second figure of every run (CPU time, steadier on a shared machine) so
// the ratios can be printed after the table.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && run.cpu_accumulated_time > 0) {
                rates_[run.benchmark_name()] = static_cast<double>(run.iterations) / run.cpu_accumulated_time;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const {
        std::printf("\nrecords per second (CPU time) and baseline / encoder ratio:\n");
        for (const char* record : {"Pointer", "Scroll"}) {
            const auto rate = [&](const char* path) {
                const auto found = rates_.find(std::string(path) + "/" + record);
                return found == rates_.end() ? 0.0 : found->second;
            };
            const double ours = rate("Encoder");
            if (ours == 0) {
                continue;
            }
            std::printf("  %-7s encoder %6.1f M/s; hand-packed %6.1f M/s (ratio %.1fx); "
                        "hand-packed into a new vector %6.1f M/s (ratio %.1fx)\n",
                        record, ours / 1e6, rate("HandPacked") / 1e6, rate("HandPacked") / ours,
                        rate("HandPackedVector") / 1e6, rate("HandPackedVector") / ours);
        }
    }

private:
    std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    static const auto pointers = pointerInputs();
    static const auto scrolls = scrollInputs();
    if (!sameBytes<pointerFrameSize>(pointers, packPointer) || !sameBytes<scrollFrameSize>(scrolls, packScroll)) {
        std::fprintf(stderr, "the hand-packed baseline does not write the encoder's bytes\n");
        return 1;
    }

    benchmark::RegisterBenchmark("Encoder/Pointer", [](benchmark::State& s) { encoder(s, pointers); });
    benchmark::RegisterBenchmark("HandPacked/Pointer",
                                 [](benchmark::State& s) { handPacked<pointerFrameSize>(s, pointers, packPointer); });
    benchmark::RegisterBenchmark("HandPackedVector/Pointer", [](benchmark::State& s) {
        handPackedVector<pointerFrameSize>(s, pointers, packPointer);
    });
    benchmark::RegisterBenchmark("Encoder/Scroll", [](benchmark::State& s) { encoder(s, scrolls); });
    benchmark::RegisterBenchmark("HandPacked/Scroll",
                                 [](benchmark::State& s) { handPacked<scrollFrameSize>(s, scrolls, packScroll); });
    benchmark::RegisterBenchmark("HandPackedVector/Scroll",
                                 [](benchmark::State& s) { handPackedVector<scrollFrameSize>(s, scrolls, packScroll); });

    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
