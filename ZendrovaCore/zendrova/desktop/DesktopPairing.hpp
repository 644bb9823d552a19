#pragma once

#include <concepts>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace zendrova {

/// The pairing string that ties a desktop connection to its clipboard conduit:
/// 32 lower-case hexadecimal digits.
struct DesktopPairing {
    /// The number of characters of a pairing string.
    static constexpr std::size_t length = 32;

    /// From the system's secure random source.
    static std::string random();

    /// From the given 64-bit random bit generator (for tests and reproducible runs).
    template <std::uniform_random_bit_generator Generator>
        requires std::same_as<typename Generator::result_type, std::uint64_t> &&
                 (Generator::min() == 0) && (Generator::max() == UINT64_MAX)
    static std::string random(Generator& generator) {
        const std::uint64_t high = generator();
        const std::uint64_t low = generator();
        return format(high, low);
    }

    /// Whether `text` is exactly 32 lower-case hexadecimal digits.
    static bool isValid(std::string_view text);

private:
    static std::string format(std::uint64_t high, std::uint64_t low);
};

}  // namespace zendrova
