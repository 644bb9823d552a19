#pragma once

// Framing of a claimed clipboard conduit: every record in either direction is a 4-byte
// big-endian length followed by exactly that many bytes of UTF-8 JSON.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zendrova::ClipboardConduitWire {

/// Largest clipboard text, in UTF-8 bytes, the application sends in one write.
inline constexpr std::int64_t maxText = 1'048'576;
/// Largest JSON payload of one frame in either direction: room for a maximal text whose every
/// byte needs a six-byte escape, plus the envelope.
inline constexpr std::uint32_t maxFrame = 6 * maxText + 1'024;
static_assert(maxFrame == 0x600400);

inline constexpr std::size_t lengthPrefixSize = 4;

/// The payload behind its big-endian length. Throws ClipboardConduitDecodeError oversized for a
/// payload longer than maxFrame, which no sender may frame.
std::vector<std::uint8_t> frame(std::span<const std::uint8_t> payload);

}  // namespace zendrova::ClipboardConduitWire
