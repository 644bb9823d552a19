#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Small Unicode-aware operations on UTF-8 text, by Unicode scalar (ICU's property tables).
namespace zendrova::UTF8Text {

bool isValid(std::string_view text);

// Invalid sequences become U+FFFD.
std::string repaired(std::string_view text);

// The Unicode White_Space property (blanks, tabs and every line break).
bool isWhiteSpace(char32_t scalar);

// U+000A to U+000D, U+0085, U+2028 and U+2029. Each of them is a control, so it always starts a
// user-perceived character of its own (a CR LF pair starts with CR).
bool isLineBreak(char32_t scalar);

// Without White_Space scalars at either end.
std::string_view trimmedWhiteSpace(std::string_view text);

bool containsLineBreak(std::string_view text);

// The pieces between separator scalars, empty pieces dropped. Invalid bytes never separate.
std::vector<std::string_view> split(std::string_view text, const std::function<bool(char32_t)>& isSeparator);

}  // namespace zendrova::UTF8Text
