/*
 * Turns dotted-decimal IPv4 text into one 32-bit value and back. parse cuts the text at its dots
 * and passes each piece to parseBoundedDecimal with a limit of 255; the first bad piece ends the
 * parse with an empty optional. Both directions keep the first octet in the highest byte.
 */
#include "zendrova/common/IPv4Address.hpp"

#include <array>
#include <cstddef>

namespace zendrova {

namespace detail {

std::optional<std::uint32_t> parseBoundedDecimal(std::string_view text, std::uint32_t maximum) {
    bool negative = false;
    // One leading sign is accepted: "+7" gives 7 and "-0" gives 0, but "-7" is refused after the
    // loop.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > maximum) {
            return std::nullopt;  // also stops before the accumulator could overflow
        }
    }
    if (negative && value != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace detail

std::optional<IPv4Address> IPv4Address::parse(std::string_view text) {
    constexpr std::size_t octets = 4;
    std::uint32_t value = 0;
    std::size_t count = 0;
    std::size_t start = 0;
    // Every "." starts a new piece, so empty pieces count: "1..2.3" and "1.2.3.4." fail.
    while (true) {
        const std::size_t end = text.find('.', start);
        const std::string_view piece =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (++count > octets) {
            return std::nullopt;
        }
        const auto octet = detail::parseBoundedDecimal(piece, 255);
        if (!octet) {
            return std::nullopt;
        }
        value = (value << 8) | *octet;
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    // Too few pieces, as in "1.2.3", get through the loop and are refused here.
    if (count != octets) {
        return std::nullopt;
    }
    return IPv4Address{value};
}

std::string IPv4Address::text() const {
    std::string text;
    text.reserve(15);
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (shift != 24) {
            text.push_back('.');
        }
        text += std::to_string((value >> shift) & 0xFFu);
    }
    return text;
}

}  // namespace zendrova
