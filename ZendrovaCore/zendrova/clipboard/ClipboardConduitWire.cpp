/*
 * Builds a frame by copying the payload behind its length.
 */
#include "zendrova/clipboard/ClipboardConduitWire.hpp"

#include "zendrova/clipboard/ClipboardConduitDecodeError.hpp"
#include "zendrova/common/BigEndian.hpp"

namespace zendrova::ClipboardConduitWire {

std::vector<std::uint8_t> frame(std::span<const std::uint8_t> payload) {
    // Checked before the cast below, so the size is known to fit 32 bits.
    if (payload.size() > maxFrame) {
        throw ClipboardConduitDecodeError::oversized();
    }
    std::vector<std::uint8_t> out;
    out.reserve(lengthPrefixSize + payload.size());
    // A 7-byte payload gets the prefix 00 00 00 07, 11 bytes in all.
    bigEndian::append(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

}  // namespace zendrova::ClipboardConduitWire
