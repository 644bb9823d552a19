#pragma once

#include "zendrova/common/Error.hpp"

#include <stdexcept>
#include <string_view>

namespace zendrova {

/// A clipboard conduit frame that is not a valid event, or a request too large to frame.
class ClipboardConduitDecodeError : public Error {
public:
    /// A frame that is not a valid event, or a request too large to frame.
    enum class Case { malformed, oversized };

    /// what() of `malformed`.
    static constexpr std::string_view malformedText = "malformed clipboard conduit frame";
    /// what() of `oversized`.
    static constexpr std::string_view oversizedText = "clipboard conduit request exceeds the largest frame";

    /// The error of `value`, with its text as what().
    explicit ClipboardConduitDecodeError(Case value);

    /// A frame that is not a valid event.
    static ClipboardConduitDecodeError malformed() { return ClipboardConduitDecodeError(Case::malformed); }
    /// A request too large for a frame.
    static ClipboardConduitDecodeError oversized() { return ClipboardConduitDecodeError(Case::oversized); }

    /// Which failure it is.
    Case value() const { return value_; }

    /// Whether both are the same failure.
    bool operator==(const ClipboardConduitDecodeError& other) const { return value_ == other.value_; }

private:
    Case value_;
};

}  // namespace zendrova
