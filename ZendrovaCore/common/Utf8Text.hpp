#pragma once

// Checks and repairs of UTF-8 text arriving from other programs.

#include <string>
#include <string_view>

namespace zendrova::utf8 {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or stray bytes).
bool isWellFormed(std::string_view bytes);

// The bytes with every ill-formed sequence replaced by U+FFFD, each maximal ill-formed
// subpart giving one replacement character.
std::string replacingIllFormed(std::string_view bytes);

}  // namespace zendrova::utf8
