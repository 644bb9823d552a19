/*
 * Wraps ICU for splitting text into user-perceived characters, changing case and testing for
 * letters and numbers. Splitting returns views into the caller's bytes and falls back to single
 * bytes if ICU fails, so its callers need no error path. Case mapping goes through UTF-16 and
 * returns a new string.
 */
#include "common/UnicodeText.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>

namespace zendrova::unicode {

namespace {

// As the deleter of a unique_ptr, this closes the UText on every return path, including the
// bytewise fallbacks.
struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// Every byte as its own piece: what is left when ICU cannot help.
std::vector<std::string_view> bytewise(std::string_view text) {
    std::vector<std::string_view> pieces;
    pieces.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        pieces.push_back(text.substr(i, 1));
    }
    return pieces;
}

}  // namespace

std::vector<std::string_view> characters(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    UErrorCode status = U_ZERO_ERROR;
    // Both calls share one status. ICU functions do nothing when handed a failed status, so the
    // single check below covers them both.
    std::unique_ptr<UText, UTextCloser> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !utext || !breaks) {
        return bytewise(text);
    }
    breaks->setText(utext.get(), status);
    if (U_FAILURE(status)) {
        return bytewise(text);
    }
    // Boundaries of a UTF-8 UText are byte offsets into the text.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (auto end = breaks->next(); end != icu::BreakIterator::DONE; end = breaks->next()) {
        const auto stop = static_cast<std::size_t>(end);
        // A boundary that does not advance or lies past the end is skipped with start unchanged,
        // so its bytes join the next piece.
        if (stop <= start || stop > text.size()) {
            continue;
        }
        pieces.push_back(text.substr(start, stop - start));
        start = stop;
    }
    // Bytes after the last usable boundary still become a piece, which keeps the joined pieces
    // equal to the text.
    if (start < text.size()) {
        pieces.push_back(text.substr(start));
    }
    return pieces;
}

std::string upperCased(std::string_view text) {
    // Ill-formed bytes come out as U+FFFD. The root locale keeps the result independent of the
    // user's language, so "i" gives "I" even on a Turkish system.
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string out;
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
    if (character.empty()) {
        return false;
    }
    int32_t offset = 0;
    UChar32 scalar = 0;
    // Only the first scalar is decoded: an "e" with a combining accent counts as a letter, a
    // combining mark alone does not.
    U8_NEXT(reinterpret_cast<const uint8_t*>(character.data()), offset, static_cast<int32_t>(character.size()), scalar);
    if (scalar < 0) {
        return false;
    }
    return (U_GET_GC_MASK(scalar) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

}  // namespace zendrova::unicode
