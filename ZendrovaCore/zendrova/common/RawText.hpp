#pragma once

// Enumerations whose cases travel as fixed texts. An enumeration opts in by specialising
// RawTextTable with one `entries` array of (case, text) pairs; rawValue and fromRaw then
// read that one table, so every text is written exactly once.

#include <optional>
#include <string_view>
#include <utility>

namespace zendrova {

template <typename E>
struct RawTextTable;

template <typename E>
concept HasRawTexts = requires { RawTextTable<E>::entries; };

template <HasRawTexts E>
constexpr std::string_view rawValue(E value) {
    for (const auto& [entry, text] : RawTextTable<E>::entries) {
        if (entry == value) {
            return text;
        }
    }
    return {};
}

/// Exact, case-sensitive match; absent for any other text.
template <HasRawTexts E>
constexpr std::optional<E> fromRaw(std::string_view text) {
    for (const auto& [entry, raw] : RawTextTable<E>::entries) {
        if (raw == text) {
            return entry;
        }
    }
    return std::nullopt;
}

}  // namespace zendrova
