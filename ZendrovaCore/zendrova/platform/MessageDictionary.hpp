// Internal to the library: not installed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace zendrova {

// A message as a CBOR map (RFC 8949) from text keys to byte strings, text strings or unsigned
// integers: one datagram of a message socket. Descriptors travel beside it; a key then holds the
// descriptor's index in the datagram's descriptor array.
struct MessageDictionary {
    using Bytes = std::vector<std::uint8_t>;
    using Value = std::variant<Bytes, std::string, std::uint64_t>;

    std::map<std::string, Value, std::less<>> entries;

    const Bytes* bytes(std::string_view key) const;
    const std::uint64_t* unsignedInteger(std::string_view key) const;

    std::vector<std::uint8_t> encode() const;

    // Nothing unless the input is exactly one CBOR map. Entries of other types (arrays, maps,
    // negative numbers, ...) are skipped; nesting deeper than a small bound refuses the input, so
    // hostile datagrams cannot exhaust the stack.
    static std::optional<MessageDictionary> decode(std::span<const std::uint8_t> datagram);

    bool operator==(const MessageDictionary&) const = default;
};

}  // namespace zendrova
