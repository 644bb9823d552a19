#pragma once

#include "zendrova/desktop/DesktopSocketError.hpp"
#include "zendrova/desktop/DesktopWireRecord.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zendrova {

/// Buffered reader of length-prefixed records on a socket in record mode. Understands two
/// framings: plain frames (a 4-byte big-endian length, then the bytes) and typed records (a kind
/// byte, a 4-byte big-endian length, then the payload). A failure sticks: every later read fails
/// at once with the same error without touching the descriptor. One reading thread at a time.
class DesktopRecordReader {
public:
    /// The most bytes taken from the descriptor by one read.
    static constexpr std::size_t readBufferBytes = 65'536;
    /// The length prefix of a plain frame, in bytes.
    static constexpr std::size_t frameHeaderBytes = 4;

    /// The largest payload allowed for a record kind.
    using MaxPayload = std::function<std::uint32_t(std::uint8_t kind)>;

    /// `pending` holds bytes already received beyond the opening exchange; they are read first.
    /// The descriptor is not owned.
    DesktopRecordReader(int descriptor, std::string_view pending);

    /// One plain frame of 1 to `maxLength` bytes. Throws DesktopSocketError: emptyFrame for
    /// length 0, oversized (kind 0) beyond the limit, endOfStream, readFailed.
    std::vector<std::uint8_t> readFrame(std::uint32_t maxLength);

    /// One typed record whose payload is at most maxPayload(kind) bytes (0 is allowed). Throws
    /// DesktopSocketError: oversized, endOfStream, readFailed.
    DesktopWireRecord readRecord(const MaxPayload& maxPayload);

    /// The failure that ended reading; absent while reads still work.
    const std::optional<DesktopSocketError>& error() const { return error_; }

private:
    template <typename Read>
    auto sticky(Read&& read);

    /// Copies the next n bytes to `sink`, refilling from the descriptor as needed.
    /// `atStart`: these are the first bytes of a record, so running out before any is a clean end.
    template <typename Sink>
    void take(std::size_t n, bool atStart, Sink&& sink);
    void refill(bool midRecord);
    template <std::size_t N>
    std::array<std::uint8_t, N> takeHeader();
    std::vector<std::uint8_t> takePayload(std::size_t n);

    int descriptor_;
    std::vector<std::uint8_t> buffer_;  ///< pending bytes, then the read buffer
    std::size_t consumed_ = 0;
    std::size_t available_ = 0;
    std::optional<DesktopSocketError> error_;
};

}  // namespace zendrova
