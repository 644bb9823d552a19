/*
 * Reads a line-based subset of TOML and writes strings for it. locatedEntries does the main work:
 * it splits the text into lines, finds each key and value and joins values that span lines;
 * entries and values are thinner views of its result. Values come out as text, and the caller
 * picks stringArray or boolean to interpret them. Malformed input raises no error but is skipped
 * or read as far as it goes. Section headers are skipped without being recorded, so keys of
 * several sections in one text are not told apart.
 */
#include "zendrova/configuration/TOML.hpp"

#include "zendrova/common/HexDigit.hpp"
#include "zendrova/common/TextTrim.hpp"
#include "zendrova/configuration/TOMLStringEnd.hpp"

#include <cstdio>

namespace zendrova::TOML {

namespace {

using TOMLStringEnd::closingDelimiter;
using TOMLStringEnd::closingQuote;
using TOMLStringEnd::tripleDouble;
using TOMLStringEnd::tripleSingle;
constexpr std::string_view nameKey = "name";

// Lines of a text with one trailing carriage return removed from each.
std::vector<std::string_view> linesOf(std::string_view text) {
    // The lines are views into `text`, which must outlive them. There is always at least one: ""
    // gives one empty line, and "a\n" gives "a" and "".
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const auto end = std::min(text.find('\n', start), text.size());
        auto line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == text.size()) {
            return lines;
        }
        start = end + 1;
    }
}

// Writes one to three bytes, enough for the four-digit scalars up to U+FFFF that fourHexScalar
// returns. U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC.
void appendUTF8(std::string& out, char32_t scalar) {
    if (scalar < 0x80) {
        out += static_cast<char>(scalar);
    } else if (scalar < 0x800) {
        out += static_cast<char>(0xC0 | (scalar >> 6));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (scalar >> 12));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    }
}

// The scalar of the four hexadecimal digits at `at`, when they are four and name a scalar
// (not a surrogate).
std::optional<char32_t> fourHexScalar(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) {
        return std::nullopt;
    }
    char32_t scalar = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const int digit = hexDigitValue(text[i]);
        if (digit < 0) {
            return std::nullopt;
        }
        scalar = scalar * 16 + static_cast<char32_t>(digit);
    }
    // A surrogate has no valid UTF-8 form, so it is refused like a bad digit and the caller keeps
    // the letter u.
    if (scalar >= 0xD800 && scalar <= 0xDFFF) {
        return std::nullopt;
    }
    return scalar;
}

// Decodes every escape basicString writes (\" \\ \n \t \r \b \f \uXXXX), so that written
// strings read back unchanged. A backslash before any other character is dropped and the
// character kept; a backslash at the very end is dropped.
std::string unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == text.size()) {
            break;
        }
        switch (const char escaped = text[i]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u':
            if (const auto scalar = fourHexScalar(text, i + 1)) {
                appendUTF8(out, *scalar);
                i += 4;
            } else {
                out += escaped;
            }
            break;
        default: out += escaped; break;
        }
    }
    return out;
}

// One line of an array value without its comment, and how much it changes the depth.
struct ArrayLine {
    std::string_view text;
    // Opening minus closing brackets; negative on a line that closes more than it opens.
    long depthChange = 0;
};

// Brackets and # inside quotes do not count: `["a]", # x` gives the text `["a]", ` and a change of
// +1. The quote state starts afresh on each call, so a string cannot run on into the array's next
// line.
ArrayLine arrayLine(std::string_view line) {
    char quote = 0;
    long depth = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote != 0) {
            // Only basic strings have escapes. Skipping the character after the backslash keeps \"
            // from ending the string.
            if (quote == '"' && c == '\\') {
                ++i;
            } else if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '#') {
            return {line.substr(0, i), depth};
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            --depth;
        }
    }
    return {line, depth};
}

// Both ends are included, and `first` must be a valid index. The lines have already lost their
// carriage returns, so the result has bare newlines.
std::string joinLines(const std::vector<std::string_view>& lines, std::size_t first, std::size_t last) {
    std::string raw(lines[first]);
    for (std::size_t i = first + 1; i <= last; ++i) {
        raw += '\n';
        raw += lines[i];
    }
    return raw;
}

// A single-line value: basic string, literal string or bare token.
std::string singleLineValue(std::string_view value) {
    // The caller must not pass an empty value, as front() needs a character. In `"ab" # x` the
    // closing quote is at 3, so two characters are taken and the rest is ignored; without a
    // closing quote the string runs to the end of the line.
    if (value.front() == '"') {
        const auto close = closingQuote(value, 1);
        return unescape(value.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    if (value.front() == '\'') {
        const auto close = value.find('\'', 1);
        return std::string(value.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    // Outside quotes a # starts a comment, so `1400 # bytes` gives "1400".
    return std::string(text::trimBlanks(value.substr(0, value.find('#'))));
}

}  // namespace

std::vector<LocatedEntry> locatedEntries(std::string_view text) {
    const auto lines = linesOf(text);
    std::vector<LocatedEntry> result;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const auto line = text::trimBlanks(lines[index]);
        const auto equals = line.find('=');
        // Blank lines, comments, section headers and lines without an equals sign yield no entry.
        if (line.empty() || line.front() == '#' || line.front() == '[' || equals == std::string_view::npos) {
            continue;
        }
        TOMLEntry entry;
        entry.key = text::trimBlanks(line.substr(0, equals));
        const auto value = text::trimBlanks(line.substr(equals + 1));
        const auto first = index;

        if (!value.empty() && value.front() == '[') {
            auto current = arrayLine(value);
            std::string joined(current.text);
            long depth = current.depthChange;
            // Takes further lines until the brackets balance or the text ends. `[`, `"80",` and
            // `]` on three lines become `[ "80", ]`; comments are cut from each line first, as
            // they would otherwise swallow what is joined after them.
            while (depth > 0 && index + 1 < lines.size()) {
                current = arrayLine(lines[++index]);
                depth += current.depthChange;
                joined += ' ';
                joined += current.text;
            }
            entry.value = text::trimBlanks(joined);
        } else if (value.starts_with(tripleDouble) || value.starts_with(tripleSingle)) {
            const auto delimiter = value.substr(0, 3);
            const auto rest = value.substr(3);
            std::string collected;
            if (const auto close = closingDelimiter(rest, delimiter); close != std::string_view::npos) {
                collected = rest.substr(0, close);
            } else {
                collected = rest;
                while (index + 1 < lines.size()) {
                    const auto next = lines[++index];
                    collected += '\n';
                    const auto end = closingDelimiter(next, delimiter);
                    // Without a delimiter `end` is npos, and substr then takes the whole line.
                    collected += next.substr(0, end);
                    if (end != std::string_view::npos) {
                        break;
                    }
                }
            }
            // A line break right after the opening delimiter is not part of the string. It is
            // removed before unescaping, so an escaped \n at the start survives.
            if (!collected.empty() && collected.front() == '\n') {
                collected.erase(0, 1);
            }
            // Only the double-quoted form has escapes; the single-quoted one is kept as written.
            entry.value = delimiter == tripleDouble ? unescape(collected) : std::move(collected);
        } else if (!value.empty()) {
            entry.value = singleLineValue(value);
        }
        entry.raw = joinLines(lines, first, index);
        result.push_back({std::move(entry), first, index - first + 1});
    }
    return result;
}

std::vector<TOMLEntry> entries(std::string_view text) {
    auto located = locatedEntries(text);
    std::vector<TOMLEntry> result;
    result.reserve(located.size());
    for (auto& one : located) {
        result.push_back(std::move(one.entry));
    }
    return result;
}

Values values(std::string_view text) {
    Values map;
    for (auto& entry : entries(text)) {
        // When a key is repeated, its last value wins.
        map.insert_or_assign(std::move(entry.key), std::move(entry.value));
    }
    return map;
}

// Collects the quoted strings and passes over everything else, so `["a", 'b', 3]` gives a and b.
// An unclosed string runs to the end of the value.
std::vector<std::string> stringArray(std::string_view value) {
    std::vector<std::string> strings;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '"') {
            const auto close = closingQuote(value, i + 1);
            const auto end = close == std::string_view::npos ? value.size() : close;
            strings.push_back(unescape(value.substr(i + 1, end - i - 1)));
            // Leaves `i` on the closing quote, which the loop's step then passes; otherwise it
            // would open a new string.
            i = end;
        } else if (value[i] == '\'') {
            const auto end = std::min(value.find('\'', i + 1), value.size());
            strings.emplace_back(value.substr(i + 1, end - i - 1));
            i = end;
        }
    }
    return strings;
}

std::optional<std::string> blockName(std::string_view sectionText) {
    for (const auto rawLine : linesOf(sectionText)) {
        const auto line = text::trimLeadingBlanks(rawLine);
        if (!line.starts_with(nameKey)) {
            continue;
        }
        auto rest = text::trimLeadingBlanks(line.substr(nameKey.size()));
        // The prefix test also accepts longer keys such as name_rev; requiring the equals sign
        // next rules them out.
        if (rest.empty() || rest.front() != '=') {
            continue;
        }
        rest = text::trimLeadingBlanks(rest.substr(1));
        // The first name line decides: if its value is not quoted, later lines are not searched.
        if (rest.empty() || (rest.front() != '"' && rest.front() != '\'')) {
            return std::nullopt;
        }
        if (rest.front() == '\'') {
            // If the closing quote is missing, the count becomes huge and substr stops at the end
            // of the line.
            return std::string(rest.substr(1, rest.find('\'', 1) - 1));
        }
        std::string name;
        for (std::size_t i = 1; i < rest.size() && rest[i] != '"'; ++i) {
            if (rest[i] != '\\') {
                name += rest[i];
            } else if (i + 1 == rest.size()) {
                name += '\\';  // a lone backslash at the very end is kept
            } else {
                // Stepping onto the escaped character here keeps \" from ending the loop.
                const char escaped = rest[++i];
                name += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
            }
        }
        return name;
    }
    return std::nullopt;
}

std::string basicString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (const auto code = static_cast<unsigned char>(c); code < 32 || code == 127) {
                // The escape takes six characters and a terminator.
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", code);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

bool isBareKey(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        // Compares ASCII ranges directly, so the locale has no say. "a-b_1" passes; "a.b" and the
        // empty text do not.
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '_' || c == '-';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

// Exact match: "True", "1" and an empty value all read as false.
bool boolean(std::string_view value) { return value == "true"; }

}  // namespace zendrova::TOML
