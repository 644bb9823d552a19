// Internal to the library: not installed.
#pragma once

// Cuts configuration text into sections without parsing it into a tree, so that a writer
// can replace one section and carry everything else through byte for byte.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zendrova {

struct TOMLSection {
    // The header's dotted path; absent for the text before the first header. Tables and
    // arrays of tables give the same path.
    std::optional<std::vector<std::string>> path;
    // The section exactly as written, from its header line through the line break of its
    // last line.
    std::string text;

    bool operator==(const TOMLSection&) const = default;
};

struct TOMLSectionScanner {
    // Joining the texts of the result always gives `text` back unchanged. Lines inside
    // multi-line strings and arrays are never headers.
    static std::vector<TOMLSection> scan(std::string_view text);

    // The path of one header line: brackets, blanks, a trailing comment and the quotes
    // around a key part are removed (a quoted part holding "." is split all the same).
    static std::vector<std::string> headerPath(std::string_view headerLine);
};

}  // namespace zendrova
