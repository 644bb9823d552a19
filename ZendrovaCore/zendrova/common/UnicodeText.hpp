#pragma once

// The few Unicode facts the library needs, taken from ICU: user-perceived characters
// (grapheme clusters), case mapping and general categories. Text is UTF-8 throughout.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zendrova::unicode {

/// The user-perceived characters of the text, in order, as views into it. A letter followed
/// by a combining mark is one character; ill-formed bytes never vanish, so joining the
/// pieces always gives the text back.
std::vector<std::string_view> characters(std::string_view text);

/// The same characters handed to `visit` one at a time, holding nothing per character, for text
/// too large to list. Stops early when visit returns false.
void forEachCharacter(std::string_view text, const std::function<bool(std::string_view)>& visit);

/// Case mapping with the root locale (full mappings: one character may become several).
std::string upperCased(std::string_view text);
std::string lowerCased(std::string_view text);

/// True when the first scalar of the character is a letter or a number (categories L and N).
bool isLetterOrNumber(std::string_view character);

/// The Unicode White_Space property (blanks, tabs and every line break).
bool isWhiteSpace(char32_t scalar);

/// U+000A to U+000D, U+0085, U+2028 and U+2029. Each of them is a control, so it always starts a
/// user-perceived character of its own (a CR LF pair starts with CR).
bool isLineBreak(char32_t scalar);

/// Without White_Space scalars at either end.
std::string_view trimmedWhiteSpace(std::string_view text);

bool containsLineBreak(std::string_view text);

/// The pieces between separator scalars, empty pieces dropped. Invalid bytes never separate.
std::vector<std::string_view> split(std::string_view text, const std::function<bool(char32_t)>& isSeparator);

}  // namespace zendrova::unicode
