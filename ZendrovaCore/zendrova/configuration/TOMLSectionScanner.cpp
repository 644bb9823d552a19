/*
 * Cuts configuration text at lines that start with "[" outside any string or array. scan goes line
 * by line and carries a ScanState forward: the multi-line string still open, if any, and the
 * number of open array brackets. scanLine updates that state for a line read in normal mode, while
 * scan itself looks for the end of an open multi-line string. The walk records only header offsets
 * and paths; the sections are sliced from the original text afterwards.
 */
#include "zendrova/configuration/TOMLSectionScanner.hpp"

#include "zendrova/common/TextTrim.hpp"
#include "zendrova/configuration/TOMLStringEnd.hpp"

namespace zendrova {

namespace {

using TOMLStringEnd::closingDelimiter;
using TOMLStringEnd::closingQuote;
using TOMLStringEnd::tripleDouble;
using TOMLStringEnd::tripleSingle;

enum class StringMode { normal, multiLineBasic, multiLineLiteral };

// A line can be a header only when mode is normal and depth is 0. depth is kept while a multi-line
// string is open, so an array that holds such a string is still open after it.
struct ScanState {
    StringMode mode = StringMode::normal;
    std::size_t depth = 0;  // open array brackets
};

bool startsAt(std::string_view line, std::size_t at, std::string_view token) {
    return line.substr(at, token.size()) == token;
}

// Follows strings, comments and brackets through one line in normal mode.
ScanState scanLine(std::string_view line, std::size_t depth) {
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // Closed strings are skipped as a whole below, so a "#" seen here is outside them and the
        // brackets after it do not count.
        if (c == '#') {
            break;
        }
        if (c == '"') {
            // The triple quote is tested first; otherwise its first two quotes would pass for an
            // empty string.
            if (startsAt(line, i, tripleDouble)) {
                const auto close = closingDelimiter(line, tripleDouble, i + tripleDouble.size());
                if (close == std::string_view::npos) {
                    return {StringMode::multiLineBasic, depth};
                }
                i = close + tripleDouble.size();
                continue;
            }
            const auto close = closingQuote(line, i + 1);
            // A one-line string without an end takes the rest of its line, so brackets there are
            // not counted and the next line starts in normal mode.
            if (close == std::string_view::npos) {
                break;
            }
            i = close + 1;
            continue;
        }
        if (c == '\'') {
            if (startsAt(line, i, tripleSingle)) {
                const auto close = closingDelimiter(line, tripleSingle, i + tripleSingle.size());
                if (close == std::string_view::npos) {
                    return {StringMode::multiLineLiteral, depth};
                }
                i = close + tripleSingle.size();
                continue;
            }
            const auto close = line.find('\'', i + 1);
            if (close == std::string_view::npos) {
                break;
            }
            i = close + 1;
            continue;
        }
        // The line "a = [[1, 2]," leaves depth at 1, with two brackets opened and one closed. A
        // stray "]" at depth 0 is ignored, which keeps the unsigned count from wrapping.
        if (c == '[') {
            ++depth;
        } else if (c == ']' && depth > 0) {
            --depth;
        }
        ++i;
    }
    return {StringMode::normal, depth};
}

}  // namespace

std::vector<std::string> TOMLSectionScanner::headerPath(std::string_view headerLine) {
    auto line = headerLine.substr(0, headerLine.find('#'));
    line = text::trimLeadingBlanks(line);
    while (!line.empty() && line.front() == '[') {
        line.remove_prefix(1);
    }
    // Blanks and the carriage return must go before the closing brackets, or "[peer] " would keep
    // its "]".
    while (!line.empty() && (text::isBlank(line.back()) || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    while (!line.empty() && line.back() == ']') {
        line.remove_suffix(1);
    }
    std::vector<std::string> path;
    std::size_t start = 0;
    // For "a.b", of size 3, the pieces start at 0 and 2, then start becomes 4 and the loop ends.
    // Empty pieces are dropped, so "a..b" gives the same path.
    while (start <= line.size()) {
        const auto dot = std::min(line.find('.', start), line.size());
        const auto piece = line.substr(start, dot - start);
        start = dot + 1;
        if (piece.empty()) {
            continue;
        }
        auto part = text::trimBlanks(piece);
        if (part.size() >= 2 && part.front() == part.back() && (part.front() == '"' || part.front() == '\'')) {
            part = part.substr(1, part.size() - 2);
        }
        path.emplace_back(part);
    }
    return path;
}

std::vector<TOMLSection> TOMLSectionScanner::scan(std::string_view text) {
    // The final line feed is left out of the walk so that it does not count as one more empty
    // line; the slices are taken from text and still contain it.
    const bool endsWithLineFeed = !text.empty() && text.back() == '\n';
    const auto body = endsWithLineFeed ? text.substr(0, text.size() - 1) : text;
    if (body.empty() && !endsWithLineFeed) {
        return {};
    }

    struct Header {
        std::size_t offset;
        std::vector<std::string> path;
    };
    std::vector<Header> headers;
    ScanState state;
    for (std::size_t start = 0;;) {
        const auto end = std::min(body.find('\n', start), body.size());
        const auto line = body.substr(start, end - start);
        if (state.mode != StringMode::normal) {
            // Escapes count here as in the value reader: a backslash before the quotes keeps a
            // basic string open.
            const auto delimiter = state.mode == StringMode::multiLineBasic ? tripleDouble : tripleSingle;
            if (const auto close = closingDelimiter(line, delimiter); close != std::string_view::npos) {
                // What follows the closing quotes is scanned with the saved depth, since an array
                // around the string may go on or close on this line.
                state = scanLine(line.substr(close + delimiter.size()), state.depth);
            }
        } else if (state.depth > 0) {
            // An open array is checked before the header test because a line such as "[1, 2]," is
            // then an element.
            state = scanLine(line, state.depth);
        } else if (const auto rest = text::trimLeadingBlanks(line); !rest.empty() && rest.front() == '[') {
            headers.push_back({start, headerPath(line)});
            state = {};
        } else {
            state = scanLine(line, state.depth);
        }
        if (end == body.size()) {
            break;
        }
        start = end + 1;
    }

    // Lines are contiguous in the text, so each section is the slice up to the next header
    // (the line break of its last line included) and the slices join back to the text.
    std::vector<TOMLSection> sections;
    sections.reserve(headers.size() + 1);
    const auto firstHeader = headers.empty() ? text.size() : headers.front().offset;
    // A header at offset 0 means there is no leading section; without headers the whole text
    // becomes one section with no path.
    if (firstHeader > 0) {
        sections.push_back({std::nullopt, std::string(text.substr(0, firstHeader))});
    }
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const auto begin = headers[i].offset;
        const auto end = i + 1 < headers.size() ? headers[i + 1].offset : text.size();
        sections.push_back({std::move(headers[i].path), std::string(text.substr(begin, end - begin))});
    }
    return sections;
}

}  // namespace zendrova
