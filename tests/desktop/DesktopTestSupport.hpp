#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zendrova::test {

// Lower-case hex of the bytes, no separators.
inline std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const auto byte : bytes) {
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 0x0f]);
    }
    return out;
}

// Removes the spaces that tables use to show field boundaries.
inline std::string packed(std::string text) {
    std::erase(text, ' ');
    return text;
}

}  // namespace zendrova::test
