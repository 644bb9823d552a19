/*
 * Checks and repairs UTF-8 through one shared walk that hands out good scalars and bad subparts
 * alike. isValid stops at the first bad piece. repaired returns valid text as a plain copy and
 * walks a second time only when something must be replaced.
 */
#include "common/UTF8.hpp"

#include <unicode/utf8.h>

#include <cstdint>

namespace zendrova::utf8 {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// Calls `piece(bytes, wellFormed)` for each scalar or ill-formed subpart in order; stops
// early when it returns false.
template <typename Piece>
void forEachPiece(std::string_view bytes, Piece piece) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int64_t>(bytes.size());
    std::int64_t index = 0;
    while (index < length) {
        const std::int64_t start = index;
        UChar32 scalar = 0;
        // U8_NEXT moves index forward even on bad input and then sets a negative scalar, so the
        // loop ends and the pieces leave no gaps.
        U8_NEXT(data, index, length, scalar);
        if (!piece(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(index - start)),
                   scalar >= 0)) {
            return;
        }
    }
}

}  // namespace

bool isValid(std::string_view bytes) {
    bool wellFormed = true;
    // The assignment is also the return value: the first bad piece both records the failure and
    // ends the walk.
    forEachPiece(bytes, [&](std::string_view, bool ok) { return wellFormed = ok; });
    return wellFormed;
}

std::string repaired(std::string_view bytes) {
    if (isValid(bytes)) {
        return std::string(bytes);
    }
    std::string out;
    // A lone bad byte grows to three, so the spare 16 bytes absorb eight of them before the string
    // must reallocate.
    out.reserve(bytes.size() + 16);
    forEachPiece(bytes, [&](std::string_view piece, bool ok) {
        out += ok ? piece : replacementCharacter;
        return true;
    });
    return out;
}

}  // namespace zendrova::utf8
