// Feeds arbitrary byte streams through a real socket into the desktop record reader, mixing
// plain frames and typed records under limits taken from the input. Every record returned
// respects its limit, nothing is made up beyond the bytes sent, and once a read fails every
// later read fails with the same error.

#include "zendrova/common/BigEndian.hpp"
#include "zendrova/desktop/DesktopRecordReader.hpp"
#include "zendrova/platform/UniqueFd.hpp"

#include <fuzzer/FuzzedDataProvider.h>
#include <sys/socket.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using namespace zendrova;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // Settings come from the end of the input, the stream from the front.
    const auto frameLimit = in.ConsumeIntegral<std::uint32_t>();
    const auto kindLimits = in.ConsumeIntegral<std::uint64_t>();  // eight one-byte limits, by kind % 8
    const auto choices = in.ConsumeIntegral<std::uint32_t>();     // frame or record, read by read
    const auto pendingBytes = in.ConsumeIntegral<std::uint16_t>();
    const std::string stream = in.ConsumeRemainingBytesAsString();
    const std::size_t split = std::min<std::size_t>(pendingBytes, stream.size());

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        return 0;
    }
    UniqueFd reading(fds[0]);
    UniqueFd writing(fds[1]);
    // libFuzzer inputs are small enough for the socket buffer: write all, then end the stream.
    const std::string rest = stream.substr(split);
    check(::send(writing.get(), rest.data(), rest.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(rest.size()));
    writing.reset();

    const auto limitFor = [kindLimits](std::uint8_t kind) -> std::uint32_t {
        return static_cast<std::uint8_t>(kindLimits >> (8 * (kind % 8)));
    };
    DesktopRecordReader reader(reading.get(), std::string_view(stream).substr(0, split));
    std::size_t delivered = 0;
    std::optional<DesktopSocketError> failure;
    for (unsigned i = 0; !failure; ++i) {
        const bool frame = ((choices >> (i % 32)) & 1) != 0;
        try {
            if (frame) {
                const auto bytes = reader.readFrame(frameLimit);
                check(!bytes.empty() && bytes.size() <= frameLimit);
                delivered += 4 + bytes.size();
            } else {
                const auto record = reader.readRecord(limitFor);
                check(record.payload.size() <= limitFor(record.kind));
                delivered += 5 + record.payload.size();
            }
            check(delivered <= stream.size());
        } catch (const DesktopSocketError& error) {
            failure = error;
            check(!error.is<DesktopSocketError::Closed>() && !error.is<DesktopSocketError::WriteFailed>());
            if (const auto* end = std::get_if<DesktopSocketError::EndOfStream>(&error.value())) {
                check(end->midRecord == (delivered != stream.size()));
            }
        }
    }
    // Sticky: the same error again, whichever read is asked for.
    for (const bool frame : {true, false}) {
        try {
            if (frame) {
                (void)reader.readFrame(frameLimit);
            } else {
                (void)reader.readRecord(limitFor);
            }
            check(false);
        } catch (const DesktopSocketError& error) {
            check(error == *failure);
        }
    }
    check(reader.error() && *reader.error() == *failure);
    return 0;
}
