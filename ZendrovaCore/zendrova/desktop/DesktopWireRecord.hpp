#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zendrova {

/// One record of a desktop connection in either direction: a kind byte and an opaque payload.
/// Records from the host are handed on as they are; their payloads are the host's business.
struct DesktopWireRecord {
    std::uint8_t kind = 0;              ///< what the record is
    std::vector<std::uint8_t> payload;  ///< the bytes after the header

    /// The kind and the payload length announced by a record's first five bytes.
    struct Header {
        std::uint8_t kind = 0;     ///< the record's kind
        std::uint32_t length = 0;  ///< the payload's length in bytes
        /// Field-wise equality.
        bool operator==(const Header&) const = default;
    };

    /// Reads the header from the start of `bytes`; absent when fewer than five bytes are there.
    static std::optional<Header> header(std::span<const std::uint8_t> bytes);

    /// Parses `bytes` as exactly one framed record: absent when the header is incomplete or the
    /// announced length differs from the bytes that follow it.
    static std::optional<DesktopWireRecord> parse(std::span<const std::uint8_t> bytes);

    /// The framed bytes: kind, big-endian payload length, payload.
    /// Throws std::length_error for a payload longer than a uint32 can announce.
    std::vector<std::uint8_t> framed() const;

    /// Field-wise equality.
    bool operator==(const DesktopWireRecord&) const = default;
};

}  // namespace zendrova
