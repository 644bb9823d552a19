#pragma once

#include <string>
#include <string_view>

namespace zendrova::utf8 {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or stray bytes).
bool isValid(std::string_view bytes);

// The bytes as UTF-8 text, each maximal ill-formed subpart replaced by one U+FFFD.
std::string repaired(std::string_view bytes);

}  // namespace zendrova::utf8
