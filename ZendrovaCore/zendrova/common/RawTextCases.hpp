// Internal to the library: not installed.
#pragma once

// Every case of an enumeration with raw texts, in declaration order (the order of its table).

#include "zendrova/common/RawText.hpp"

#include <array>
#include <cstddef>

namespace zendrova {

template <HasRawTexts E>
constexpr auto allCases() {
    constexpr auto& entries = RawTextTable<E>::entries;
    std::array<E, entries.size()> cases{};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        cases[i] = entries[i].first;
    }
    return cases;
}

}  // namespace zendrova
