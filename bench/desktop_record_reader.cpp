// Streaming typed desktop records through a socketpair with DesktopRecordReader, against plain
// read() of the same bytes into a 64 KiB buffer (the baseline), for 1 KiB and 60 KiB payloads.
// Goal: at least 80% of the plain throughput.

#include "BenchRatio.hpp"
#include "zendrova/desktop/DesktopRecordReader.hpp"
#include "zendrova/desktop/DesktopWireRecord.hpp"
#include "zendrova/platform/UniqueFd.hpp"

#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <array>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zendrova;

constexpr std::size_t streamBytes = 16 << 20;

// Typed records of `payload` bytes each, about streamBytes in all.
const std::vector<std::uint8_t>& stream(std::size_t payload) {
    // References into a std::map survive later insertions, so the returned vector stays valid for
    // the other payload size and for the writer threads.
    static std::map<std::size_t, std::vector<std::uint8_t>> cache;
    auto& bytes = cache[payload];
    if (bytes.empty()) {
        const DesktopWireRecord record{23, std::vector<std::uint8_t>(payload, 0x5A)};
        const auto framed = record.framed();
        // Only whole records are added, so the stream ends on a record boundary. A 1,024-byte
        // payload makes 1,029-byte records, and 16,304 of them fill 16,776,816 of the 16,777,216
        // bytes.
        while (bytes.size() + framed.size() <= streamBytes) {
            bytes.insert(bytes.end(), framed.begin(), framed.end());
        }
    }
    return bytes;
}

// A connected pair whose other end is fed the whole stream by a thread, then closed.
struct Feed {
    UniqueFd reading;
    std::thread writer;

    // The vector is captured by reference and must outlive the thread, which the static cache
    // ensures. The descriptor is captured by value, since the local array is gone once the
    // constructor returns.
    explicit Feed(const std::vector<std::uint8_t>& bytes) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            std::abort();
        }
        reading.reset(fds[0]);
        writer = std::thread([fd = fds[1], &bytes] {
            UniqueFd writing(fd);
            std::size_t sent = 0;
            while (sent < bytes.size()) {
                // A send may take only part of the data, so the offset advances by what was
                // accepted. MSG_NOSIGNAL turns a closed peer into an error return instead of a
                // SIGPIPE.
                const ssize_t n = ::send(writing.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) {
                    return;
                }
                sent += static_cast<std::size_t>(n);
            }
        });
    }
    // The join runs while the reading end is still open, so the stream has to be drained first or
    // the writer can stay blocked in send.
    ~Feed() { writer.join(); }
};

void RecordReader(benchmark::State& state) {
    const auto payload = static_cast<std::size_t>(state.range(0));
    const auto& bytes = stream(payload);
    // Five bytes of framing accompany each payload, so this is the exact record count, and reading
    // that many drains the stream.
    const std::size_t records = bytes.size() / (payload + 5);
    // The same limit applies to every record kind and lies above the larger payload of 61,440
    // bytes.
    const auto limit = [](std::uint8_t) -> std::uint32_t { return 65'536; };
    for (auto _ : state) {
        // Each iteration consumes its stream, so it needs a new pair and thread. PlainRead pays
        // the same setup cost.
        Feed feed(bytes);
        DesktopRecordReader reader(feed.reading.get(), {});
        for (std::size_t i = 0; i < records; ++i) {
            benchmark::DoNotOptimize(reader.readRecord(limit));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(RecordReader)->Arg(1024)->Arg(60 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

void PlainRead(benchmark::State& state) {
    const auto& bytes = stream(static_cast<std::size_t>(state.range(0)));
    // Taking the size from the reader keeps the two buffers equal, and allocating it here leaves
    // that cost out of the loop.
    std::vector<std::uint8_t> buffer(DesktopRecordReader::readBufferBytes);
    for (auto _ : state) {
        Feed feed(bytes);
        std::size_t total = 0;
        for (;;) {
            const ssize_t n = ::read(feed.reading.get(), buffer.data(), buffer.size());
            if (n <= 0) {
                break;
            }
            total += static_cast<std::size_t>(n);
            benchmark::DoNotOptimize(buffer.data());
        }
        // A stream cut short would make the baseline look faster, so the run is marked as an
        // error.
        if (total != bytes.size()) {
            state.SkipWithError("short stream");
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(PlainRead)->Arg(1024)->Arg(60 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return zendrova::bench::runWithRatios(argc, argv, [](const zendrova::bench::RatioReporter& reporter) {
        // These strings must equal the registered arguments, 1024 and 60 * 1024 = 61440, for the
        // names to match.
        for (const char* size : {"1024", "61440"}) {
            reporter.printThroughputRatio(std::string("RecordReader/") + size + "/real_time",
                                          std::string("PlainRead/") + size + "/real_time", "at least 80%");
        }
    });
}
