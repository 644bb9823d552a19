#pragma once

// A forgiving line reader for the configuration subset of TOML, and the quoting its
// writer uses. Nothing here fails: lines it cannot read are skipped, unterminated strings
// and arrays run to the end, and values are kept as text for the caller to convert.

#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zendrova {

/// One key/value entry as the configuration reader found it.
struct TOMLEntry {
    /// The text before the first "=", trimmed; quoted keys keep their quotes, dotted keys
    /// are not split.
    std::string key;
    /// The decoded value: a string's contents, an array's text on one line, or the bare token.
    std::string value;
    /// The line or lines that carried the entry, joined with "\n", carriage returns removed.
    std::string raw;

    /// Field-wise equality.
    bool operator==(const TOMLEntry&) const = default;
};

namespace TOML {

/// Later entries of the same key replace earlier ones.
using Values = std::map<std::string, std::string, std::less<>>;

/// Every key/value line of the text, in order; headers, comments and lines without "=" are
/// skipped, so a whole document gives the entries of all its sections together.
std::vector<TOMLEntry> entries(std::string_view text);

/// An entry with the lines that carry it: lines are counted from 0, cut at every "\n".
struct LocatedEntry {
    TOMLEntry entry;             ///< the entry as `entries` reads it
    std::size_t firstLine = 0;   ///< the index of its first line
    std::size_t lineCount = 1;   ///< how many lines carry it, at least one

};

/// The entries as `entries` reads them, each with where its lines are, so a writer can replace an
/// entry in place without searching the text for it again.
std::vector<LocatedEntry> locatedEntries(std::string_view text);

/// The entries as a map; the later of two equal keys wins.
Values values(std::string_view text);

/// The quoted strings of an array value; everything between them is ignored.
std::vector<std::string> stringArray(std::string_view value);

/// The quoted `name` of a peer block, or nothing when no `name` line holds a quoted string.
std::optional<std::string> blockName(std::string_view sectionText);

/// The text as a double-quoted string with the escapes the reader decodes.
std::string basicString(std::string_view text);

/// Non-empty ASCII letters, digits, "_" and "-".
bool isBareKey(std::string_view text);

/// True exactly for the text "true".
bool boolean(std::string_view value);

/// An optional sign and decimal digits within the range of T ("-0" is 0 for unsigned types);
/// anything else, including an empty text or an overflow, is nothing.
template <std::integral T>
std::optional<T> integer(std::string_view value) {
    std::size_t i = 0;
    bool negative = false;
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        negative = value.front() == '-';
        i = 1;
    }
    if (i == value.size()) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    for (; i < value.size(); ++i) {
        const char c = value[i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + digit;
    }
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    if (!negative) {
        return magnitude <= max ? std::optional<T>(static_cast<T>(magnitude)) : std::nullopt;
    }
    if constexpr (std::is_unsigned_v<T>) {
        return magnitude == 0 ? std::optional<T>(0) : std::nullopt;
    } else {
        if (magnitude > max + 1) {
            return std::nullopt;
        }
        /// -(max + 1) is the minimum, which cannot be negated from a positive T.
        return magnitude == max + 1 ? std::numeric_limits<T>::min() : static_cast<T>(-static_cast<T>(magnitude));
    }
}

/// The same after removing every "_" (so 1_500 reads as 1500).
template <std::integral T>
std::optional<T> integerIgnoringUnderscores(std::string_view value) {
    if (value.find('_') == std::string_view::npos) {
        return integer<T>(value);
    }
    std::string digits;
    digits.reserve(value.size());
    for (const char c : value) {
        if (c != '_') {
            digits += c;
        }
    }
    return integer<T>(digits);
}

}  // namespace TOML

}  // namespace zendrova
