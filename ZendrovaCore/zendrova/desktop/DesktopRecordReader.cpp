/*
 * Cuts a byte stream from a descriptor into frames and typed records. Each read takes a fixed-size
 * header, checks the announced length against a limit and only then collects the payload. Header
 * and payload draw on one buffer, which is refilled once it is used up, so a record may span
 * several system reads and one system read may hold several records.
 */
#include "zendrova/desktop/DesktopRecordReader.hpp"

#include "zendrova/common/BigEndian.hpp"
#include "zendrova/desktop/DesktopWire.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace zendrova {

namespace {
// Payload storage is reserved up to this size at once and grows with the bytes that arrive
// beyond it, so a large announced length costs memory only as its bytes come in.
constexpr std::size_t reserveAtOnce = 1 << 20;
}  // namespace

// The buffer grows beyond readBufferBytes when the pending bytes need it, so all of them fit and
// are consumed before the first system read.
DesktopRecordReader::DesktopRecordReader(int descriptor, std::string_view pending)
    : descriptor_(descriptor), buffer_(std::max(readBufferBytes, pending.size())), available_(pending.size()) {
    std::copy(pending.begin(), pending.end(), buffer_.begin());
}

// Overwrites the buffer from the front, so it may run only when all buffered bytes are consumed.
// It returns with at least one new byte or throws; an interrupted read is repeated.
void DesktopRecordReader::refill(bool midRecord) {
    for (;;) {
        const ssize_t n = ::read(descriptor_, buffer_.data(), readBufferBytes);
        if (n > 0) {
            consumed_ = 0;
            available_ = static_cast<std::size_t>(n);
            return;
        }
        if (n == 0) {
            throw DesktopSocketError(DesktopSocketError::EndOfStream{midRecord});
        }
        if (errno != EINTR) {
            throw DesktopSocketError(DesktopSocketError::ReadFailed{std::strerror(errno)});
        }
    }
}

template <typename Sink>
void DesktopRecordReader::take(std::size_t n, bool atStart, Sink&& sink) {
    std::size_t collected = 0;
    while (collected < n) {
        if (consumed_ == available_) {
            // Only an end before the first header byte counts as being between records; a payload
            // is taken with atStart false, so an end right after the header is already mid-record.
            refill(!(atStart && collected == 0));
        }
        const std::size_t count = std::min(n - collected, available_ - consumed_);
        sink(std::span<const std::uint8_t>(buffer_.data() + consumed_, count));
        consumed_ += count;
        collected += count;
    }
}

template <typename Read>
auto DesktopRecordReader::sticky(Read&& read) {
    // After a failure the position in the stream may lie inside a record, so reading on could take
    // payload bytes for a header. Only DesktopSocketError is remembered; other exceptions pass
    // through unrecorded.
    if (error_) {
        throw *error_;
    }
    try {
        return read();
    } catch (const DesktopSocketError& error) {
        error_ = error;
        throw;
    }
}

template <std::size_t N>
std::array<std::uint8_t, N> DesktopRecordReader::takeHeader() {
    std::array<std::uint8_t, N> header{};
    std::size_t filled = 0;
    // A header can arrive in pieces: with one byte left in the buffer, a 4-byte header comes as
    // chunks of 1 and 3.
    take(N, true, [&](std::span<const std::uint8_t> chunk) {
        std::memcpy(header.data() + filled, chunk.data(), chunk.size());
        filled += chunk.size();
    });
    return header;
}

std::vector<std::uint8_t> DesktopRecordReader::takePayload(std::size_t n) {
    if (available_ - consumed_ >= n) {
        // The common case: the whole payload is buffered, one allocation and one copy.
        const auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(consumed_);
        consumed_ += n;
        return {begin, begin + static_cast<std::ptrdiff_t>(n)};
    }
    std::vector<std::uint8_t> payload;
    payload.reserve(std::min(n, reserveAtOnce));
    take(n, false, [&](std::span<const std::uint8_t> chunk) { payload.insert(payload.end(), chunk.begin(), chunk.end()); });
    return payload;
}

std::vector<std::uint8_t> DesktopRecordReader::readFrame(std::uint32_t maxLength) {
    return sticky([&] {
        const auto length = bigEndian::load<std::uint32_t>(takeHeader<frameHeaderBytes>());
        if (length == 0) {
            throw DesktopSocketError(DesktopSocketError::EmptyFrame{});
        }
        // Checked before takePayload, so an oversized frame costs no payload storage. The header
        // bytes 0, 0, 1, 0 announce 256 bytes, which passes a limit of 256 but not one of 255.
        if (length > maxLength) {
            throw DesktopSocketError(DesktopSocketError::Oversized{0, length, maxLength});
        }
        return takePayload(length);
    });
}

DesktopWireRecord DesktopRecordReader::readRecord(const MaxPayload& maxPayload) {
    return sticky([&] {
        const auto head = DesktopWireRecord::header(takeHeader<DesktopWire::headerSize>());
        const std::uint32_t limit = maxPayload(head->kind);
        if (head->length > limit) {
            throw DesktopSocketError(DesktopSocketError::Oversized{head->kind, head->length, limit});
        }
        return DesktopWireRecord{head->kind, takePayload(head->length)};
    });
}

}  // namespace zendrova
