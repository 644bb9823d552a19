#pragma once

// The few Unicode facts the library needs, taken from ICU: user-perceived characters
// (grapheme clusters), case mapping and general categories. Text is UTF-8 throughout.

#include <string>
#include <string_view>
#include <vector>

namespace zendrova::unicode {

// The user-perceived characters of the text, in order, as views into it. A letter followed
// by a combining mark is one character; ill-formed bytes never vanish, so joining the
// pieces always gives the text back.
std::vector<std::string_view> characters(std::string_view text);

// Case mapping with the root locale (full mappings: one character may become several).
std::string upperCased(std::string_view text);
std::string lowerCased(std::string_view text);

// True when the first scalar of the character is a letter or a number (categories L and N).
bool isLetterOrNumber(std::string_view character);

}  // namespace zendrova::unicode
