// Internal to the library: not installed.
#pragma once

#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zendrova::utf8 {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or stray bytes).
bool isValid(std::string_view bytes);

// The bytes as UTF-8 text, each maximal ill-formed subpart replaced by one U+FFFD.
std::string repaired(std::string_view bytes);

// Calls visit(scalar, start, end) for each scalar in order, with the byte range it occupies;
// each maximal ill-formed subpart comes as one negative scalar. Stops when visit returns false.
template <typename Visit>
void forEachScalar(std::string_view text, Visit&& visit) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    std::int64_t offset = 0;
    while (offset < length) {
        const std::int64_t start = offset;
        UChar32 scalar = 0;
        U8_NEXT(bytes, offset, length, scalar);
        if (!visit(scalar, static_cast<std::size_t>(start), static_cast<std::size_t>(offset))) {
            return;
        }
    }
}

}  // namespace zendrova::utf8
