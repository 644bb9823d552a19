#pragma once

// Trimming in the two flavours the text formats use.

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

}  // namespace zendrova::text
