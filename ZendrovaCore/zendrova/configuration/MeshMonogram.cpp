#include "zendrova/configuration/MeshMonogram.hpp"

#include "zendrova/common/UnicodeText.hpp"

#include <vector>

namespace zendrova {

namespace {
constexpr std::string_view noMonogram = "?";
}

std::string MeshMonogram::of(std::string_view name) {
    // Words are runs of letters and numbers. Only the first two characters of the first word and
    // the first character of the second are ever used.
    std::string_view first;
    std::string_view second;  // the first word's second character, or the second word's first
    std::size_t words = 0;
    std::size_t inWord = 0;  // characters of the current word seen so far
    // Walked one character at a time and left as soon as both are known: a long name is not listed.
    unicode::forEachCharacter(name, [&](std::string_view character) {
        if (!unicode::isLetterOrNumber(character)) {
            inWord = 0;
            return true;
        }
        if (inWord++ == 0 && ++words == 2) {
            second = character;
            return false;
        }
        if (words == 1 && inWord == 1) {
            first = character;
        } else if (words == 1 && inWord == 2) {
            second = character;
        }
        return true;
    });
    if (words == 0) {
        return std::string(noMonogram);
    }
    // Upper-casing can lengthen a character ("ß" becomes "SS"): the badge keeps two.
    const auto upper = unicode::upperCased(std::string(first) + std::string(second));
    const auto characters = unicode::characters(upper);
    if (characters.size() <= 2) {
        return upper;
    }
    return std::string(upper.substr(0, static_cast<std::size_t>(characters[2].data() - upper.data())));
}

}  // namespace zendrova
