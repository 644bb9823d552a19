#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zendrova {

/// A request the application sends on a claimed clipboard conduit.
struct ClipboardConduitRequest {
    /// Asks for the remote clipboard's text.
    struct Read {
        static constexpr std::string_view key = "Read";  ///< the record's key in a frame
        std::uint64_t id = 0;  ///< chosen by the application; the answer echoes it
        /// Field-wise equality.
        bool operator==(const Read&) const = default;
    };
    /// Puts text on the remote clipboard.
    struct Write {
        static constexpr std::string_view key = "Write";  ///< the record's key in a frame
        std::uint64_t id = 0;  ///< chosen by the application; the answer echoes it
        std::string text;  ///< the text to put there
        /// Field-wise equality.
        bool operator==(const Write&) const = default;
    };
    /// Asks a disabled conduit to start again.
    struct Rearm {
        static constexpr std::string_view key = "Rearm";  ///< the record's key in a frame
        /// Field-wise equality.
        bool operator==(const Rearm&) const = default;
    };

    /// The alternatives a value can hold.
    using Case = std::variant<Read, Write, Rearm>;

    /// The alternative held.
    Case value;

    /// Holds `request` as its alternative.
    template <typename C>
        requires std::constructible_from<Case, C&&>
    ClipboardConduitRequest(C&& request) : value(std::forward<C>(request)) {}  // NOLINT: implicit on purpose

    /// The request's JSON alone: one member keyed by the request, its fields as an object; compact,
    /// keys sorted, "/" unescaped, non-ASCII as raw UTF-8. Throws json::EncodeError for a text
    /// that is not UTF-8: it is never sent altered.
    std::string body() const;

    /// The complete frame (length prefix and JSON). Throws ClipboardConduitDecodeError oversized
    /// when the JSON is longer than ClipboardConduitWire::maxFrame, or body's error.
    std::vector<std::uint8_t> frame() const;

    /// Field-wise equality.
    bool operator==(const ClipboardConduitRequest&) const = default;
};

}  // namespace zendrova
