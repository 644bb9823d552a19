// Internal to the library: not installed.
#pragma once

// JSON reading and writing for records that must cross the wire exactly as they are or not at
// all: no bad bytes replaced on the way out, no repeated member hidden on the way in.

#include "zendrova/common/Error.hpp"

#include "zendrova/common/JsonRecord.hpp"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zendrova::json {

// The value holds a string that is not UTF-8, so it has no exact JSON form.
class EncodeError : public Error {
public:
    using Error::Error;
};

// Compact serialisation with keys sorted and "/" unescaped, like compact, except that a string
// that is not UTF-8 throws EncodeError instead of going out with U+FFFD in place of its bad bytes.
std::string compactExact(const Value& value);

// Parses like parse and also counts the members of the top-level object as written: a key
// written twice counts twice, while the parsed value keeps only its last member. 0 when the top
// level is not an object.
struct CountedMembers {
    Value value;
    std::size_t writtenMembers = 0;
};
CountedMembers parseCountingMembers(std::string_view text);

}  // namespace zendrova::json
