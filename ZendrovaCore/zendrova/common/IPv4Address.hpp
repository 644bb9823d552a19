#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zendrova {

/// An IPv4 address; the first dotted-decimal octet is the most significant byte.
struct IPv4Address {
    std::uint32_t value = 0;  ///< the address in host order

    /// Exactly four dot-separated octets, each an optional sign ("-" only before zero) and
    /// decimal digits (leading zeros allowed) with a value up to 255. No whitespace anywhere.
    static std::optional<IPv4Address> parse(std::string_view text);

    /// Dotted-decimal text without leading zeros.
    std::string text() const;

    /// Field-wise equality.
    bool operator==(const IPv4Address&) const = default;
};

namespace detail {
/// A decimal integer from 0 to `maximum`: an optional sign ("+", or "-" which admits only
/// zero) followed by at least one ASCII digit, nothing else. Any length of digits is read
/// without overflow.
std::optional<std::uint32_t> parseBoundedDecimal(std::string_view text, std::uint32_t maximum);
}  // namespace detail

}  // namespace zendrova
