// Internal to the library: not installed.
#pragma once

// Small ASCII text helpers the text formats share: trimming in their two flavours, prefixes, NUL bytes.

#include <string_view>

namespace zendrova::text {

// Blanks: space and tab.
constexpr bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Blanks and line breaks (line feed, carriage return, vertical tab, form feed).
constexpr bool isWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

template <typename Predicate>
constexpr std::string_view trimmedBy(std::string_view text, Predicate drop) {
    while (!text.empty() && drop(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && drop(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

constexpr std::string_view trimBlanks(std::string_view text) { return trimmedBy(text, isBlank); }
constexpr std::string_view trimWhitespace(std::string_view text) { return trimmedBy(text, isWhitespace); }

constexpr std::string_view trimLeadingBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

// True when the text holds a NUL byte, which a C API would take for its end.
constexpr bool holdsNulByte(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// True when the text begins with the prefix, ASCII letters compared without case. The prefix is
// written in lower case.
constexpr bool startsWithIgnoringASCIICase(std::string_view text, std::string_view lowerCasePrefix) {
    if (text.size() < lowerCasePrefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < lowerCasePrefix.size(); ++i) {
        const char c = text[i];
        const char lowered = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lowered != lowerCasePrefix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace zendrova::text
