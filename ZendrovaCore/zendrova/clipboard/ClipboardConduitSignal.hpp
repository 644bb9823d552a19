#pragma once

#include "zendrova/clipboard/ClipboardClaimOutcome.hpp"
#include "zendrova/clipboard/ClipboardConduitEvent.hpp"

#include <concepts>
#include <utility>
#include <variant>

namespace zendrova {

/// What a clipboard conduit link reports to its owner.
struct ClipboardConduitSignal {
    /// The claim was answered (or could not be made); comes first and once.
    struct Claim {
        ClipboardClaimOutcome outcome;  ///< what became of the claim
        /// Field-wise equality.
        bool operator==(const Claim&) const = default;
    };
    /// An event the daemon sent on the claimed conduit.
    struct Event {
        ClipboardConduitEvent event;  ///< the event
        /// Field-wise equality.
        bool operator==(const Event&) const = default;
    };
    /// The claimed conduit is gone; nothing follows.
    struct Ended {
        /// Field-wise equality.
        bool operator==(const Ended&) const = default;
    };

    /// The alternatives a value can hold.
    using Case = std::variant<Claim, Event, Ended>;

    /// The alternative held.
    Case value;

    /// Holds `signal` as its alternative.
    template <typename C>
        requires std::constructible_from<Case, C&&>
    ClipboardConduitSignal(C&& signal) : value(std::forward<C>(signal)) {}  // NOLINT: implicit on purpose

    /// Whether the alternative held is a `C`.
    template <typename C>
    bool is() const {
        return std::holds_alternative<C>(value);
    }

    /// Field-wise equality.
    bool operator==(const ClipboardConduitSignal&) const = default;
};

}  // namespace zendrova
