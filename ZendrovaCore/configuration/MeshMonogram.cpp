/*
 * Derives an upper-case monogram from a name by cutting it into words: two or more words give the
 * first character of the first two, a single word its first two characters. Thus "alpha-node 7"
 * gives "AN" and "x9" gives "X9".
 */
#include "configuration/MeshMonogram.hpp"

#include "common/UnicodeText.hpp"

#include <vector>

namespace zendrova {

namespace {
constexpr std::string_view noMonogram = "?";
}

std::string MeshMonogram::of(std::string_view name) {
    // Words are runs of letters and numbers; each word is its list of characters.
    std::vector<std::vector<std::string_view>> words;
    bool inWord = false;
    for (const auto character : unicode::characters(name)) {
        if (!unicode::isLetterOrNumber(character)) {
            inWord = false;
            continue;
        }
        if (!inWord) {
            // A word is added only once it has a character, so front() below always finds one.
            words.emplace_back();
            inWord = true;
        }
        words.back().push_back(character);
    }
    std::string letters;
    if (words.empty()) {
        return std::string(noMonogram);
    }
    if (words.size() == 1) {
        for (std::size_t i = 0; i < words.front().size() && i < 2; ++i) {
            letters += words.front()[i];
        }
    } else {
        letters += words[0].front();
        letters += words[1].front();
    }
    // Upper-casing can lengthen the result: "ß" alone becomes "SS".
    return unicode::upperCased(letters);
}

}  // namespace zendrova
