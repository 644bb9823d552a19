/*
 * Makes pairing strings from two 64-bit random numbers and checks whether a text has that form.
 */
#include "zendrova/desktop/DesktopPairing.hpp"

#include "zendrova/platform/SecureRandom.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

namespace zendrova {

std::string DesktopPairing::random() {
    const std::uint64_t high = SecureRandom::nextUInt64();
    const std::uint64_t low = SecureRandom::nextUInt64();
    return format(high, low);
}

std::string DesktopPairing::format(std::uint64_t high, std::uint64_t low) {
    // The extra character holds the terminator snprintf writes; without it the last digit would be
    // cut off.
    std::array<char, length + 1> text{};
    // Zero padding keeps the length fixed: a low half of 255 prints as fourteen zeros and "ff".
    std::snprintf(text.data(), text.size(), "%016llx%016llx", static_cast<unsigned long long>(high),
                  static_cast<unsigned long long>(low));
    return std::string(text.data(), length);
}

bool DesktopPairing::isValid(std::string_view text) {
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace zendrova
