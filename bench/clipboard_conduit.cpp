// Framing a 1 MiB clipboard write request and decoding a 1 MiB text event, against serialising
// and parsing the same JSON with bare nlohmann::json (the baselines). Goal: at most 1.5x the
// baseline's time for each.

#include "BenchRatio.hpp"
#include "zendrova/clipboard/ClipboardConduitEvent.hpp"
#include "zendrova/clipboard/ClipboardConduitRequest.hpp"
#include "zendrova/clipboard/ClipboardConduitWire.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using namespace zendrova;

// 1 MiB of clipboard-like text: prose with line breaks, tabs, quotes, paths and some non-ASCII.
const std::string& clipboardText() {
    static const std::string text = [] {
        const std::string line = "Meeting notes \xe2\x80\x94 caf\xc3\xa9 \"draft\"\tsee /srv/share/notes.txt \xf0\x9f\x93\x8e\n";
        std::string out;
        // Whole lines only, so no multi-byte character is cut. A line is 62 bytes: with maxText at
        // 1,048,576, 16,912 lines give 1,048,544 bytes.
        while (out.size() + line.size() <= static_cast<std::size_t>(ClipboardConduitWire::maxText)) {
            out += line;
        }
        // One-byte padding reaches maxText exactly, 32 bytes in that example.
        out.append(static_cast<std::size_t>(ClipboardConduitWire::maxText) - out.size(), 'x');
        return out;
    }();
    return text;
}

// Escaping makes the payload longer than its text: two quotes, a tab and a newline add four bytes
// per line.
const std::string& textEventPayload() {
    static const std::string payload =
        nlohmann::json{{"Text", {{"id", 42}, {"seq", 7}, {"text", clipboardText()}}}}.dump();
    return payload;
}

// The request is built inside the loop because NlohmannDump builds its object there too; moving
// only one out would skew the ratio.
void FrameWrite(benchmark::State& state) {
    for (auto _ : state) {
        const ClipboardConduitRequest request = ClipboardConduitRequest::Write{1, clipboardText()};
        benchmark::DoNotOptimize(request.frame());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * clipboardText().size()));
}
BENCHMARK(FrameWrite)->Unit(benchmark::kMillisecond);

void NlohmannDump(benchmark::State& state) {
    for (auto _ : state) {
        const nlohmann::json request{{"Write", {{"id", 1}, {"text", clipboardText()}}}};
        benchmark::DoNotOptimize(request.dump());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * clipboardText().size()));
}
BENCHMARK(NlohmannDump)->Unit(benchmark::kMillisecond);

void DecodeText(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ClipboardConduitEvent::decode(std::string_view(textEventPayload())));
    }
    // Counts the escaped JSON read, not the shorter text it yields; NlohmannParse counts the same.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * textEventPayload().size()));
}
BENCHMARK(DecodeText)->Unit(benchmark::kMillisecond);

void NlohmannParse(benchmark::State& state) {
    for (auto _ : state) {
        auto event = nlohmann::json::parse(textEventPayload());
        // get_ref refers into the parsed tree, so the move takes over the string's buffer instead
        // of adding a 1 MiB copy to the baseline.
        std::string text = std::move(event["Text"]["text"].get_ref<std::string&>());
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * textEventPayload().size()));
}
BENCHMARK(NlohmannParse)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // These names must match the registered functions, without a size suffix since no Arg is
    // given. If a filter leaves out either of a pair, its line is silently omitted. 1.8 ms against
    // 1.2 ms prints 1.50x; the goal is only printed, and missing it does not change the exit
    // status.
    return zendrova::bench::runWithRatios(argc, argv, [](const zendrova::bench::RatioReporter& reporter) {
        reporter.printTimeRatio("FrameWrite", "NlohmannDump", "at most 1.5x");
        reporter.printTimeRatio("DecodeText", "NlohmannParse", "at most 1.5x");
    });
}
