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
//
// Text insertion (a paste) is split into records of at most 1,022 bytes at character boundaries:
//   Encoder/Text     DesktopClientRecordEncoder::frames of 1 MiB of mixed text;
//   HandPacked/Text  the same bytes cut every 1,022 bytes and framed by hand (no character walk).
// Its memory figure is the peak of heap bytes held during one frames call, per byte of text
// (counted by a replaced operator new, only during that call); the frames returned are about
// 1 byte per byte themselves.

#include "../tests/support/CountingHeap.hpp"
#include "zendrova/desktop/DesktopClientRecordEncoder.hpp"
#include "zendrova/desktop/DesktopWire.hpp"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <algorithm>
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

// About 1 MiB of what a paste holds: words, accented letters written with combining marks,
// flags and emoji.
std::string textInput() {
    const std::string piece =
        "Plain words, cafe\u0301 \U0001F1EB\U0001F1F7 \U0001F600 and a line.\n";
    std::string text;
    while (text.size() < (1U << 20)) {
        text += piece;
    }
    return text;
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

std::vector<std::vector<std::uint8_t>> packText(const std::string& text) {
    constexpr std::size_t most = zendrova::DesktopWire::maxTextLen;
    std::vector<std::vector<std::uint8_t>> frames;
    frames.reserve(text.size() / most + 1);
    for (std::size_t at = 0; at < text.size(); at += most) {
        const std::size_t n = std::min(most, text.size() - at);
        std::vector<std::uint8_t> frame(headerSize + 2 + n);
        auto* out = put(frame.data(), zendrova::DesktopWire::Kind::text);
        out = put(out, static_cast<std::uint32_t>(2 + n));
        *out++ = static_cast<std::uint8_t>(n >> 8);
        *out++ = static_cast<std::uint8_t>(n);
        std::memcpy(out, text.data() + at, n);
        frames.push_back(std::move(frame));
    }
    return frames;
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

void textEncoder(benchmark::State& state, const std::string& text) {
    const DesktopClientRecord record = DesktopClientRecord::Text{text};
    for (auto _ : state) {
        auto frames = DesktopClientRecordEncoder::frames(record);
        benchmark::DoNotOptimize(frames.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void textHandPacked(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto frames = packText(text);
        benchmark::DoNotOptimize(frames.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Heap bytes held at the peak of one frames call, and by the frames it returns, per byte of text.
struct TextMemory {
    double peakPerByte = 0;
    double framesPerByte = 0;
};

TextMemory textMemory(const std::string& text) {
    namespace heap = zendrova::test::countingHeap;
    const DesktopClientRecord record = DesktopClientRecord::Text{text};
    heap::counting = true;
    const std::size_t before = heap::resetPeak();
    const auto frames = DesktopClientRecordEncoder::frames(record);
    const std::size_t peak = heap::peak() - before;
    const std::size_t held = heap::liveBytes.load() - before;
    heap::counting = false;
    const auto size = static_cast<double>(text.size());
    return {static_cast<double>(peak) / size, static_cast<double>(held) / size};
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

    void printSummary(std::size_t textBytes, const TextMemory& memory) const {
        const auto textRate = [&](const char* path) {
            const auto found = rates_.find(std::string(path) + "/Text");
            return found == rates_.end() ? 0.0
                                         : found->second * static_cast<double>(textBytes) / 1e6;
        };
        if (textRate("Encoder") > 0) {
            std::printf("\ntext: encoder %.0f MB/s; hand-packed %.0f MB/s (ratio %.1fx)\n",
                        textRate("Encoder"), textRate("HandPacked"),
                        textRate("HandPacked") / textRate("Encoder"));
        }
        std::printf("text: peak heap %.2f bytes per input byte, of which the frames returned %.2f "
                    "(goal: at most one record beyond the frames)\n",
                    memory.peakPerByte, memory.framesPerByte);
        std::printf("records per second (CPU time) and baseline / encoder ratio:\n");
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
    // Counting stays off while anything is timed.
    zendrova::test::countingHeap::counting = false;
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

    static const auto text = textInput();
    const TextMemory memory = textMemory(text);  // before the runs, while the heap is quiet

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

    benchmark::RegisterBenchmark("Encoder/Text", [](benchmark::State& s) { textEncoder(s, text); });
    benchmark::RegisterBenchmark("HandPacked/Text",
                                 [](benchmark::State& s) { textHandPacked(s, text); });

    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary(text.size(), memory);
    benchmark::Shutdown();
    return 0;
}
