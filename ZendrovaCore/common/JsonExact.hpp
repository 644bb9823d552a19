#pragma once

// JSON reading and writing for records that must cross the wire exactly as they are or not at
// all: no bad bytes replaced on the way out.

#include "common/JsonRecord.hpp"

#include <stdexcept>
#include <string>
#include <string_view>

namespace zendrova::json {

// The value holds a string that is not UTF-8, so it has no exact JSON form.
class EncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Compact serialisation with keys sorted and "/" unescaped, like compact, except that a string
// that is not UTF-8 throws EncodeError instead of going out with U+FFFD in place of its bad bytes.
std::string compactExact(const Value& value);

}  // namespace zendrova::json
