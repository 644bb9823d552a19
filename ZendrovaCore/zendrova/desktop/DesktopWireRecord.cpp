/*
 * Converts between desktop records and their framed bytes; parse() restores what framed()
 * produced.
 */
#include "zendrova/desktop/DesktopWireRecord.hpp"

#include "zendrova/common/BigEndian.hpp"
#include "zendrova/desktop/DesktopWire.hpp"

#include <limits>
#include <stdexcept>

namespace zendrova {

std::optional<DesktopWireRecord::Header> DesktopWireRecord::header(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < DesktopWire::headerSize) {
        return std::nullopt;
    }
    // The length is passed on as announced, compared neither with a limit nor with the bytes
    // present.
    return Header{bytes[0], bigEndian::load<std::uint32_t>(bytes.subspan(1))};
}

std::optional<DesktopWireRecord> DesktopWireRecord::parse(std::span<const std::uint8_t> bytes) {
    const auto head = header(bytes);
    // A present header guarantees at least five bytes, so the subtraction cannot wrap. With an
    // announced length of 3, exactly eight bytes are accepted.
    if (!head || bytes.size() - DesktopWire::headerSize != head->length) {
        return std::nullopt;
    }
    const auto body = bytes.subspan(DesktopWire::headerSize);
    return DesktopWireRecord{head->kind, {body.begin(), body.end()}};
}

std::vector<std::uint8_t> DesktopWireRecord::framed() const {
    // Has to come before the cast below, which would cut a larger size down and announce a wrong
    // length.
    if (payload.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("desktop record payload longer than its length field allows");
    }
    std::vector<std::uint8_t> out;
    out.reserve(DesktopWire::headerSize + payload.size());
    out.push_back(kind);
    bigEndian::append(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

}  // namespace zendrova
