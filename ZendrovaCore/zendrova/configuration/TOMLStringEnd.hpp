// Internal to the library: not installed.
#pragma once

// Where a quoted string of the configuration subset ends. The section scanner and the entry
// reader share these, so that both agree on what is inside a string: disagreeing lets a
// header or a `name` line hidden in a string be taken for a real one.

#include <string_view>

namespace zendrova::TOMLStringEnd {

inline constexpr std::string_view tripleDouble = R"(""")";
inline constexpr std::string_view tripleSingle = "'''";

// Index of the first double quote at or after `from` that a backslash does not escape (a
// backslash skips the next character); npos when there is none.
constexpr std::size_t closingQuote(std::string_view text, std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i;
        }
    }
    return std::string_view::npos;
}

// Index of the delimiter (three double or three single quotes) that closes a multi-line
// string, searching from `from`; npos when the text does not close it. Basic strings have
// escapes (`\"""` is a quote followed by two more characters, not the end); literal strings
// have none.
constexpr std::size_t closingDelimiter(std::string_view text, std::string_view delimiter, std::size_t from = 0) {
    if (delimiter != tripleDouble) {
        return text.find(delimiter, from);
    }
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text.substr(i, delimiter.size()) == delimiter) {
            return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace zendrova::TOMLStringEnd
