/*
 * Cuts, trims, tests and re-cases UTF-8 text. ICU's break iterator finds the user-perceived
 * characters, while trimming, splitting and the line break search walk single scalars through
 * utf8::forEachScalar. Pieces are handed out as views into the caller's text, so that buffer must
 * outlive them; only the case conversions build new strings.
 */
#include "zendrova/common/UnicodeText.hpp"

#include "zendrova/common/UTF8.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace zendrova::unicode {

namespace {

struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// Every byte as its own piece: what is left when ICU cannot help.
void bytewise(std::string_view text, const std::function<bool(std::string_view)>& visit) {
    // A multi-byte character is split here, yet the pieces joined in order still give the whole
    // text.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!visit(text.substr(i, 1))) {
            return;
        }
    }
}

}  // namespace

void forEachCharacter(std::string_view text, const std::function<bool(std::string_view)>& visit) {
    if (text.empty()) {
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    // Declared before the iterator that reads from it, so it is closed only after the iterator is
    // destroyed.
    std::unique_ptr<UText, UTextCloser> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // ICU calls do nothing when handed a status that already failed, so one check covers both
    // creations.
    if (U_FAILURE(status) || !utext || !breaks) {
        bytewise(text, visit);
        return;
    }
    breaks->setText(utext.get(), status);
    if (U_FAILURE(status)) {
        bytewise(text, visit);
        return;
    }
    // Boundaries of a UTF-8 UText are byte offsets into the text.
    std::size_t start = 0;
    for (auto end = breaks->next(); end != icu::BreakIterator::DONE; end = breaks->next()) {
        const auto stop = static_cast<std::size_t>(end);
        // A boundary that makes no progress or lies past the end would give an empty or
        // out-of-range piece.
        if (stop <= start || stop > text.size()) {
            continue;
        }
        if (!visit(text.substr(start, stop - start))) {
            return;
        }
        start = stop;
    }
    // Hands over any bytes left after the last accepted boundary, so the pieces cover the whole
    // text.
    if (start < text.size()) {
        (void)visit(text.substr(start));
    }
}

std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> pieces;
    forEachCharacter(text, [&](std::string_view piece) {
        pieces.push_back(piece);
        return true;
    });
    return pieces;
}

std::string upperCased(std::string_view text) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string out;
    // The root locale keeps the result independent of the user's language settings. The length may
    // change: "ß" becomes "SS".
    unicode.toUpper(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

std::string lowerCased(std::string_view text) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string out;
    unicode.toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

bool isLetterOrNumber(std::string_view character) {
    // Decided by the first scalar; an empty or ill-formed start is neither.
    UChar32 first = -1;
    utf8::forEachScalar(character, [&](UChar32 scalar, std::size_t, std::size_t) {
        first = scalar;
        // Stops after one scalar, so a letter followed by combining marks is judged by the letter
        // alone.
        return false;
    });
    return first >= 0 && (U_GET_GC_MASK(first) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

namespace {

// Ill-formed input arrives as a negative scalar and must be ruled out before the cast to an
// unsigned type.
bool isWhiteSpaceScalar(UChar32 scalar) { return scalar >= 0 && isWhiteSpace(static_cast<char32_t>(scalar)); }

}  // namespace

bool isWhiteSpace(char32_t scalar) { return u_isUWhiteSpace(static_cast<UChar32>(scalar)) != 0; }

bool isLineBreak(char32_t scalar) {
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

std::string_view trimmedWhiteSpace(std::string_view text) {
    // Starting with the bounds crossed makes empty or all-white text end with first >= last. For "
    // a b " they finish at 2 and 5, giving "a b". Ill-formed bytes count as content and are kept.
    std::size_t first = text.size();
    std::size_t last = 0;
    utf8::forEachScalar(text, [&](UChar32 scalar, std::size_t start, std::size_t end) {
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
    utf8::forEachScalar(text, [&](UChar32 scalar, std::size_t, std::size_t) {
        found = scalar >= 0 && isLineBreak(static_cast<char32_t>(scalar));
        // Ends the walk at the first break; going on would let the next scalar overwrite the
        // result.
        return !found;
    });
    return found;
}

std::vector<std::string_view> split(std::string_view text, const std::function<bool(char32_t)>& isSeparator) {
    std::vector<std::string_view> pieces;
    std::size_t pieceStart = 0;
    utf8::forEachScalar(text, [&](UChar32 scalar, std::size_t start, std::size_t end) {
        if (scalar >= 0 && isSeparator(static_cast<char32_t>(scalar))) {
            // Empty pieces are dropped, so with a comma as separator ",a,,b" gives "a" and "b".
            // Ill-formed bytes never reach the predicate and stay inside their piece.
            if (start > pieceStart) {
                pieces.push_back(text.substr(pieceStart, start - pieceStart));
            }
            pieceStart = end;
        }
        return true;
    });
    // The last piece has no separator after it to trigger the push above.
    if (text.size() > pieceStart) {
        pieces.push_back(text.substr(pieceStart));
    }
    return pieces;
}

}  // namespace zendrova::unicode
