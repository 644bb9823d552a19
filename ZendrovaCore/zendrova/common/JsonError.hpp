#pragma once

// The failures of reading the library's JSON records, which decoding a reply or a stored record
// may raise beside the record's own error type. Both are zendrova::Error.

#include "zendrova/common/Error.hpp"

namespace zendrova::json {

/// The text is not JSON at all (the reader's own error).
class ParseError : public Error {
public:
    using Error::Error;
};

/// The text is JSON but not the record that was asked for; what() names the key at fault, as a
/// path when it lies inside nested values (`key "peers": element 1: key "peer_id" is missing`).
class DecodeError : public Error {
public:
    using Error::Error;
};

}  // namespace zendrova::json
