/*
 * Works on UTF-8 text scalar by scalar: validity, trimming, line-break search and splitting share
 * forEachScalar, whose callback returns false to stop early. Repair goes through an ICU string
 * instead. The views returned by trimming and splitting point into the caller's text, which must
 * outlive them.
 */
#include "common/UTF8Text.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace zendrova::UTF8Text {

namespace {

// Calls visit(scalar, start, end) for each scalar; invalid bytes come as a negative scalar.
template <typename Visit>
void forEachScalar(std::string_view text, Visit&& visit) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // Offsets are 32-bit here, so the text has to stay below 2 GiB.
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 scalar = 0;
        U8_NEXT(bytes, offset, length, scalar);
        if (!visit(scalar, static_cast<std::size_t>(start), static_cast<std::size_t>(offset))) {
            return;
        }
    }
}

// The sign test comes first because an invalid sequence arrives as a negative scalar. Such bytes
// therefore count as content and stop the trimming.
bool isWhiteSpaceScalar(UChar32 scalar) { return scalar >= 0 && isWhiteSpace(static_cast<char32_t>(scalar)); }

}  // namespace

bool isValid(std::string_view text) {
    bool valid = true;
    forEachScalar(text, [&](UChar32 scalar, std::size_t, std::size_t) {
        valid = scalar >= 0;
        return valid;
    });
    return valid;
}

std::string repaired(std::string_view text) {
    std::string out;
    // Converting to UTF-16 puts U+FFFD in place of ill-formed sequences; converting back appends
    // to out, which starts empty.
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toUTF8String(out);
    return out;
}

bool isWhiteSpace(char32_t scalar) { return u_isUWhiteSpace(static_cast<UChar32>(scalar)) != 0; }

bool isLineBreak(char32_t scalar) {
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

std::string_view trimmedWhiteSpace(std::string_view text) {
    // These start crossed over, so text with no content leaves first >= last and gives an empty
    // view. For " a b " they end as 1 and 4, giving "a b": inner blanks stay because last moves
    // only past content.
    std::size_t first = text.size();
    std::size_t last = 0;
    forEachScalar(text, [&](UChar32 scalar, std::size_t start, std::size_t end) {
        if (!isWhiteSpaceScalar(scalar)) {
            first = std::min(first, start);
            last = end;
        }
        return true;
    });
    return first >= last ? std::string_view() : text.substr(first, last - first);
}

bool containsLineBreak(std::string_view text) {
    bool found = false;
    forEachScalar(text, [&](UChar32 scalar, std::size_t, std::size_t) {
        // found is overwritten at each scalar, but the walk stops once it is true, so a later
        // scalar cannot clear it.
        found = scalar >= 0 && isLineBreak(static_cast<char32_t>(scalar));
        return !found;
    });
    return found;
}

std::vector<std::string_view> split(std::string_view text, const std::function<bool(char32_t)>& isSeparator) {
    std::vector<std::string_view> pieces;
    std::size_t pieceStart = 0;
    forEachScalar(text, [&](UChar32 scalar, std::size_t start, std::size_t end) {
        if (scalar >= 0 && isSeparator(static_cast<char32_t>(scalar))) {
            // A separator right at pieceStart has nothing before it. With ",a,,b" split at commas,
            // those at 0 and 3 add nothing, the one at 2 adds "a", and the tail adds "b".
            if (start > pieceStart) {
                pieces.push_back(text.substr(pieceStart, start - pieceStart));
            }
            pieceStart = end;
        }
        return true;
    });
    if (text.size() > pieceStart) {
        pieces.push_back(text.substr(pieceStart));
    }
    return pieces;
}

}  // namespace zendrova::UTF8Text
