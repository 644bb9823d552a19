#pragma once

#include "zendrova/clipboard/ClipboardOpError.hpp"
#include "zendrova/clipboard/ClipboardSyncState.hpp"

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace zendrova {

/// An event the daemon sends on a claimed clipboard conduit. `id` echoes the request being
/// answered; `seq` is the daemon's sequence number of the remote clipboard content.
struct ClipboardConduitEvent {
    /// The conduit's state, with the sequence number of the remote content when known.
    struct Status {
        static constexpr std::string_view key = "Status";  ///< the record's key in a frame
        ClipboardSyncState state;  ///< the conduit's state
        std::optional<std::uint64_t> seq;  ///< the remote content's sequence number, when known
        /// Field-wise equality.
        bool operator==(const Status&) const = default;
    };
    /// The remote clipboard has new content.
    struct Changed {
        static constexpr std::string_view key = "Changed";  ///< the record's key in a frame
        std::uint64_t seq = 0;  ///< the new content's sequence number
        /// Field-wise equality.
        bool operator==(const Changed&) const = default;
    };
    /// Answers a read.
    struct Text {
        static constexpr std::string_view key = "Text";  ///< the record's key in a frame
        std::uint64_t id = 0;  ///< the read being answered
        std::string text;  ///< the remote clipboard's text
        std::optional<std::uint64_t> seq;  ///< the sequence number of that content, when known
        /// Field-wise equality.
        bool operator==(const Text&) const = default;
    };
    /// Answers a write.
    struct Written {
        static constexpr std::string_view key = "Written";  ///< the record's key in a frame
        std::uint64_t id = 0;  ///< the write being answered
        /// Field-wise equality.
        bool operator==(const Written&) const = default;
    };
    /// Answers a read or a write that failed.
    struct Failed {
        static constexpr std::string_view key = "Error";  ///< the record's key in a frame
        std::uint64_t id = 0;  ///< the read or write being answered
        ClipboardOpError error;  ///< why it failed
        /// Field-wise equality.
        bool operator==(const Failed&) const = default;
    };
    /// An event key from a build newer than this one.
    struct Unrecognized {
        /// Field-wise equality.
        bool operator==(const Unrecognized&) const = default;
    };

    /// The alternatives a value can hold.
    using Case = std::variant<Status, Changed, Text, Written, Failed, Unrecognized>;

    /// The alternative held.
    Case value;

    /// Holds `event` as its alternative.
    template <typename C>
        requires std::constructible_from<Case, C&&>
    ClipboardConduitEvent(C&& event) : value(std::forward<C>(event)) {}  // NOLINT: implicit on purpose

    /// Whether the alternative held is a `C`.
    template <typename C>
    bool is() const {
        return std::holds_alternative<C>(value);
    }

    /// Decodes one frame's JSON (without its length prefix). The top level must be an object with
    /// exactly one member; a known key's value must be its record. Unknown keys decode to
    /// `unrecognized`; unknown members inside a record are ignored. Throws
    /// ClipboardConduitDecodeError malformed for anything else.
    static ClipboardConduitEvent decode(std::span<const std::uint8_t> payload);
    /// decode of a frame's JSON given as text.
    static ClipboardConduitEvent decode(std::string_view payload);

    /// Field-wise equality.
    bool operator==(const ClipboardConduitEvent&) const = default;
};

}  // namespace zendrova
