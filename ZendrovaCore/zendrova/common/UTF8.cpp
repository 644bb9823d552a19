/*
 * Checks and repairs UTF-8 by walking it with forEachScalar, where a negative scalar marks
 * ill-formed bytes.
 */
#include "zendrova/common/UTF8.hpp"

namespace zendrova::utf8 {

namespace {
constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";
}  // namespace

bool isValid(std::string_view bytes) {
    bool wellFormed = true;
    // The assignment doubles as the return value, so the walk stops at the first ill-formed
    // subpart.
    forEachScalar(bytes, [&](UChar32 scalar, std::size_t, std::size_t) { return wellFormed = scalar >= 0; });
    return wellFormed;
}

std::string repaired(std::string_view bytes) {
    if (isValid(bytes)) {
        return std::string(bytes);
    }
    std::string out;
    // The replacement takes three bytes, so a single stray byte makes the text grow.
    out.reserve(bytes.size() + 16);
    forEachScalar(bytes, [&](UChar32 scalar, std::size_t start, std::size_t end) {
        out += scalar >= 0 ? bytes.substr(start, end - start) : replacementCharacter;
        return true;
    });
    return out;
}

}  // namespace zendrova::utf8
