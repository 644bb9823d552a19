#pragma once

#include "zendrova/common/Error.hpp"

#include <stdexcept>
#include <string_view>

namespace zendrova {

/// A clipboard conduit frame that is not a valid event, or a request too large to frame.
class ClipboardConduitDecodeError : public Error {
public:
    enum class Case { malformed, oversized };

    static constexpr std::string_view malformedText = "malformed clipboard conduit frame";
    static constexpr std::string_view oversizedText = "clipboard conduit request exceeds the largest frame";

    explicit ClipboardConduitDecodeError(Case value);

    static ClipboardConduitDecodeError malformed() { return ClipboardConduitDecodeError(Case::malformed); }
    static ClipboardConduitDecodeError oversized() { return ClipboardConduitDecodeError(Case::oversized); }

    Case value() const { return value_; }

    bool operator==(const ClipboardConduitDecodeError& other) const { return value_ == other.value_; }

private:
    Case value_;
};

}  // namespace zendrova
