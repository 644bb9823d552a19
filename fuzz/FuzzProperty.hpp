#pragma once

// Shared by the property targets: a violated property aborts, so libFuzzer keeps the input.

#include <cstdlib>
#include <string_view>
#include <vector>

namespace zendrova::fuzz {

inline void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The input cut at every `separator`; n separators give n + 1 fields.
inline std::vector<std::string_view> fields(std::string_view input, char separator) {
    std::vector<std::string_view> out;
    for (std::size_t start = 0;;) {
        const auto end = input.find(separator, start);
        out.push_back(input.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return out;
        }
        start = end + 1;
    }
}

}  // namespace zendrova::fuzz
