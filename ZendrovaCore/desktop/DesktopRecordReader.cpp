/*
 * Reads length-prefixed frames and records with a kind from a descriptor through one buffer. Both
 * public reads run inside sticky and call take twice, for the header and then the payload; take
 * calls refill whenever the buffer runs dry. Bytes past the current record stay between consumed_
 * and available_ for the next call. After a DesktopSocketError the place in the stream is lost, so
 * later calls throw the same error again.
 */
#include "desktop/DesktopRecordReader.hpp"

#include "common/BigEndian.hpp"
#include "desktop/DesktopWire.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace zendrova {

namespace {
constexpr std::size_t frameHeaderBytes = 4;
// Payload storage is reserved up to this size at once and grows with the bytes that arrive
// beyond it, so a large announced length costs memory only as its bytes come in.
constexpr std::size_t reserveAtOnce = 1 << 20;
}  // namespace

// Pending bytes are served before anything is read from the descriptor. The buffer is never
// smaller than readBufferBytes, because refill writes up to that many.
DesktopRecordReader::DesktopRecordReader(int descriptor, std::string_view pending)
    : descriptor_(descriptor), buffer_(std::max(readBufferBytes, pending.size())), available_(pending.size()) {
    std::memcpy(buffer_.data(), pending.data(), pending.size());
}

// Overwrites the buffer from its start, so it may run only once all buffered bytes are consumed.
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
        // A read interrupted by a signal is tried again; any other error ends the stream for good.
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
            // The end of the stream counts as between records only before the first header byte.
            // Payload reads pass atStart false, so an end right after a complete header is still
            // mid-record.
            refill(!(atStart && collected == 0));
        }
        // Asked for 4 bytes with 3 buffered, this hands the sink 3, refills, then hands it 1. A
        // chunk is valid only during the sink call, since the next refill overwrites it.
        const std::size_t count = std::min(n - collected, available_ - consumed_);
        sink(std::span<const std::uint8_t>(buffer_.data() + consumed_, count));
        consumed_ += count;
        collected += count;
    }
}

template <typename Read>
auto DesktopRecordReader::sticky(Read&& read) {
    // Only DesktopSocketError is remembered. Another exception, such as a failed allocation,
    // passes through without being stored.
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

namespace {

// Collects bytes into a fixed-size header.
template <std::size_t N>
struct HeaderSink {
    // Refers to the caller's array, while filled carries the position across chunks when a header
    // arrives in parts.
    std::array<std::uint8_t, N>& bytes;
    std::size_t filled = 0;
    void operator()(std::span<const std::uint8_t> chunk) {
        std::memcpy(bytes.data() + filled, chunk.data(), chunk.size());
        filled += chunk.size();
    }
};

}  // namespace

std::vector<std::uint8_t> DesktopRecordReader::readFrame(std::uint32_t maxLength) {
    return sticky([&] {
        std::array<std::uint8_t, frameHeaderBytes> header{};
        take(header.size(), true, HeaderSink<frameHeaderBytes>{header});
        // The length is big-endian: header bytes 00 00 01 02 announce 258 payload bytes.
        const auto length = bigEndian::load<std::uint32_t>(header);
        if (length == 0) {
            throw DesktopSocketError(DesktopSocketError::EmptyFrame{});
        }
        // Checked before any payload is reserved or read. Frames have no kind, so the error
        // carries 0 in its place.
        if (length > maxLength) {
            throw DesktopSocketError(DesktopSocketError::Oversized{0, length, maxLength});
        }
        std::vector<std::uint8_t> payload;
        payload.reserve(std::min<std::size_t>(length, reserveAtOnce));
        take(length, false, [&](std::span<const std::uint8_t> chunk) {
            payload.insert(payload.end(), chunk.begin(), chunk.end());
        });
        return payload;
    });
}

DesktopWireRecord DesktopRecordReader::readRecord(const MaxPayload& maxPayload) {
    return sticky([&] {
        std::array<std::uint8_t, DesktopWire::headerSize> header{};
        take(header.size(), true, HeaderSink<DesktopWire::headerSize>{header});
        const auto head = DesktopWireRecord::header(header);
        // The limit depends on the kind, so it can be asked for only once the header is parsed.
        const std::uint32_t limit = maxPayload(head->kind);
        if (head->length > limit) {
            throw DesktopSocketError(DesktopSocketError::Oversized{head->kind, head->length, limit});
        }
        DesktopWireRecord record{head->kind, {}};
        record.payload.reserve(std::min<std::size_t>(head->length, reserveAtOnce));
        // Unlike a frame, a record may have length 0: take then returns without reading and the
        // payload stays empty.
        take(head->length, false, [&](std::span<const std::uint8_t> chunk) {
            record.payload.insert(record.payload.end(), chunk.begin(), chunk.end());
        });
        return record;
    });
}

}  // namespace zendrova
