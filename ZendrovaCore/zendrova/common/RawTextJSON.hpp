// Internal to the library: not installed.
#pragma once

// Reading enumerations with raw texts out of JSON objects.

#include "zendrova/common/JsonRecord.hpp"
#include "zendrova/common/RawText.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace zendrova::json {

// The key must hold one of the enumeration's texts; anything else is a DecodeError.
template <HasRawTexts E>
E requiredRaw(const ObjectReader& reader, std::string_view key) {
    const auto text = reader.required<std::string>(key);
    if (auto value = fromRaw<E>(text)) {
        return *value;
    }
    detail::failAtKey(key, DecodeError("unknown value"));
}

// Missing, null, or a text that is no case (a newer peer's value): absent. A non-string
// is still a DecodeError.
template <HasRawTexts E>
std::optional<E> lenientRaw(const ObjectReader& reader, std::string_view key) {
    const auto text = reader.optional<std::string>(key);
    return text ? fromRaw<E>(*text) : std::nullopt;
}

// Missing or null: absent. A text that is no case is a DecodeError.
template <HasRawTexts E>
std::optional<E> optionalRaw(const ObjectReader& reader, std::string_view key) {
    const auto text = reader.optional<std::string>(key);
    if (!text) {
        return std::nullopt;
    }
    if (auto value = fromRaw<E>(*text)) {
        return value;
    }
    detail::failAtKey(key, DecodeError("unknown value"));
}

// Writes an optional enumeration as its text only when present.
template <HasRawTexts E>
void putOptionalRaw(Value& object, const char* key, const std::optional<E>& value) {
    if (value) {
        object[key] = std::string(rawValue(*value));
    }
}

}  // namespace zendrova::json
