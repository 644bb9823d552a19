// Internal to the library: not installed.
#pragma once

// Strict readers and compact writers for the JSON records every subsystem exchanges.
//
// Reading rules: required keys must be present, non-null and of the exact JSON type;
// optional keys that are missing or null are absent; integers must be whole numbers
// inside the target type's range (fractional and out-of-range numbers are refused);
// keys a record does not define are ignored.

#include "zendrova/common/JsonError.hpp"

#include <nlohmann/json.hpp>

#include <concepts>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zendrova::json {

using Value = nlohmann::json;

// Parses one JSON text. Throws ParseError for anything that is not exactly one JSON value.
Value parse(std::string_view text);

// Compact serialisation with keys in sorted order (nlohmann keeps objects sorted).
// `escapeSolidus` writes "/" as "\/" inside strings.
std::string compact(const Value& value, bool escapeSolidus = false);

// A record read from a JSON value by a `T fromJSON(const json::Value&, std::type_identity<T>)`
// declared beside it in its folder's internal JSON header, and written by a `toJSON(const T&)`;
// records keep them out of their own headers so that applications never see this JSON library.
template <typename T>
concept JsonReadable = requires(const Value& v) {
    { fromJSON(v, std::type_identity<T>{}) } -> std::same_as<T>;
};

template <typename T>
concept JsonWritable = requires(const T& value) {
    { toJSON(value) } -> std::same_as<Value>;
};

// A type that reads itself from any text, keeping texts it does not know (open enumerations).
template <typename T>
concept OpenTextReadable = requires(std::string_view text) {
    { T::fromRaw(text) } -> std::same_as<T>;
};

// A type that travels as a JSON string and parses itself from that text (UUID, addresses).
template <typename T>
concept TextReadable = requires(std::string_view text) {
    { T::parse(text) } -> std::same_as<std::optional<T>>;
};

namespace detail {

[[noreturn]] void fail(std::string_view what);
// A failure reading the value under a key: the key is put in front of what went wrong, so a
// nested failure reads as the path to it.
[[noreturn]] void failAtKey(std::string_view key, const DecodeError& inner);
[[noreturn]] void failMissingKey(std::string_view key);
[[noreturn]] void failAtElement(std::size_t index, const DecodeError& inner);

template <typename Read>
auto atKey(std::string_view key, Read&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const DecodeError& inner) {
        failAtKey(key, inner);
    }
}

template <std::integral T>
T readInteger(const Value& v) {
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            fail("number out of range");
        }
        return static_cast<T>(n);
    }
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        if constexpr (std::is_unsigned_v<T>) {
            if (n < 0) {
                fail("negative number for an unsigned field");
            }
            if (static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
                fail("number out of range");
            }
        } else {
            if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                n > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
                fail("number out of range");
            }
        }
        return static_cast<T>(n);
    }
    if (v.is_number_float()) {
        // A whole number written with a fraction or exponent (1.0, 1e2) is still that integer.
        const double d = v.get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d) {
            fail("fractional number for an integer field");
        }
        // Bounds as doubles: max() of 64-bit types rounds up, so compare with >=.
        constexpr double upperExclusive =
            static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
        if (d < static_cast<double>(std::numeric_limits<T>::min()) || d >= upperExclusive) {
            fail("number out of range");
        }
        return static_cast<T>(d);
    }
    fail("expected an integer");
}

}  // namespace detail

// Reads one value of type T with the strict rules.
template <typename T>
T read(const Value& v) {
    if constexpr (std::is_same_v<T, bool>) {
        if (!v.is_boolean()) {
            detail::fail("expected a boolean");
        }
        return v.get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        return detail::readInteger<T>(v);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!v.is_number()) {
            detail::fail("expected a number");
        }
        return v.get<T>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!v.is_string()) {
            detail::fail("expected a string");
        }
        return v.get<std::string>();
    } else if constexpr (std::is_same_v<T, Value>) {
        return v;
    } else if constexpr (JsonReadable<T>) {
        return fromJSON(v, std::type_identity<T>{});
    } else if constexpr (OpenTextReadable<T>) {
        if (!v.is_string()) {
            detail::fail("expected a string");
        }
        return T::fromRaw(v.get_ref<const std::string&>());
    } else if constexpr (TextReadable<T>) {
        if (!v.is_string()) {
            detail::fail("expected a string");
        }
        auto parsed = T::parse(v.get_ref<const std::string&>());
        if (!parsed) {
            detail::fail("malformed text value");
        }
        return *std::move(parsed);
    } else {
        static_assert(sizeof(T) == 0, "no strict JSON reader for this type");
    }
}

template <typename T>
std::vector<T> readArray(const Value& v) {
    if (!v.is_array()) {
        detail::fail("expected an array");
    }
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& element : v) {
        try {
            out.push_back(read<T>(element));
        } catch (const DecodeError& inner) {
            detail::failAtElement(out.size(), inner);
        }
    }
    return out;
}

// Reads a JSON object whose every value is a T, keyed by its keys.
template <typename T>
std::map<std::string, T> readMap(const Value& v) {
    if (!v.is_object()) {
        detail::fail("expected an object");
    }
    std::map<std::string, T> out;
    for (const auto& [key, element] : v.items()) {
        out.emplace(key, detail::atKey(key, [&] { return read<T>(element); }));
    }
    return out;
}

// Reads the keys of one JSON object.
class ObjectReader {
public:
    // Throws DecodeError when the value is not an object.
    explicit ObjectReader(const Value& object);

    bool has(std::string_view key) const;  // present and not null

    // Missing, null or mistyped: DecodeError.
    template <typename T>
    T required(std::string_view key) const {
        const Value* v = find(key);
        if (v == nullptr) {
            detail::failMissingKey(key);
        }
        return detail::atKey(key, [&] { return read<T>(*v); });
    }

    // Missing or null: absent. Mistyped: DecodeError.
    template <typename T>
    std::optional<T> optional(std::string_view key) const {
        const Value* v = find(key);
        if (v == nullptr) {
            return std::nullopt;
        }
        return detail::atKey(key, [&] { return read<T>(*v); });
    }

    // Missing or null: the fallback. Mistyped: DecodeError.
    template <typename T>
    T defaulted(std::string_view key, T fallback) const {
        const Value* v = find(key);
        return v == nullptr ? std::move(fallback) : detail::atKey(key, [&] { return read<T>(*v); });
    }

    template <typename T>
    std::vector<T> requiredArray(std::string_view key) const {
        const Value* v = find(key);
        if (v == nullptr) {
            detail::failMissingKey(key);
        }
        return detail::atKey(key, [&] { return readArray<T>(*v); });
    }

    template <typename T>
    std::optional<std::vector<T>> optionalArray(std::string_view key) const {
        const Value* v = find(key);
        if (v == nullptr) {
            return std::nullopt;
        }
        return detail::atKey(key, [&] { return readArray<T>(*v); });
    }

    // An object of T values under the key; missing or null: absent.
    template <typename T>
    std::optional<std::map<std::string, T>> optionalMap(std::string_view key) const {
        const Value* v = find(key);
        if (v == nullptr) {
            return std::nullopt;
        }
        return detail::atKey(key, [&] { return readMap<T>(*v); });
    }

    // The raw value under the key, or nullptr when missing or null.
    const Value* find(std::string_view key) const;

    const Value& object() const { return object_; }

private:
    const Value& object_;
};

// Decodes a record from JSON text: absent when the text is not JSON or not the record.
template <JsonReadable T>
std::optional<T> decode(std::string_view text) {
    try {
        return read<T>(parse(text));
    } catch (const ParseError&) {
        return std::nullopt;
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

// Writes an optional value only when present; absent values are left out, never null.
template <typename T>
void putOptional(Value& object, const char* key, const std::optional<T>& value) {
    if (value) {
        if constexpr (JsonWritable<T>) {
            object[key] = toJSON(*value);
        } else if constexpr (OpenTextReadable<T>) {
            object[key] = value->rawValue();
        } else {
            object[key] = *value;
        }
    }
}

}  // namespace zendrova::json
