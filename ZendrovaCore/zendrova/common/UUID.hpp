#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zendrova {

/// A 128-bit identifier; its text is the canonical 36-character form with upper-case hex digits.
struct UUID {
    /// The 16 bytes in network order.
    std::array<std::uint8_t, 16> bytes{};

    /// A fresh random (version 4) identifier from the system's secure random source.
    static UUID random();
    /// Accepts the 8-4-4-4-12 hexadecimal form in either case; nothing else.
    static std::optional<UUID> parse(std::string_view text);

    /// The canonical text, as in "0F8FAD5B-D9CB-469F-A165-70867728950E".
    std::string text() const;

    /// Field-wise equality.
    bool operator==(const UUID&) const = default;
    /// Orders by the bytes, first byte most significant.
    auto operator<=>(const UUID&) const = default;
};

}  // namespace zendrova
