#pragma once

// A daemon's health as the poller condenses it from its latest polls.

#include "zendrova/control/PollSnapshot.hpp"

#include <string>
#include <variant>

namespace zendrova {

/// What the latest polls of a daemon came to.
struct DaemonHealth {
    /// The last poll succeeded.
    struct Healthy {
        PollSnapshot snapshot;  ///< what the poll found
        /// Field-wise equality.
        bool operator==(const Healthy&) const = default;
    };
    /// At least the failure threshold of polls in a row failed; the message tells the latest.
    struct Failing {
        std::string message;  ///< the latest failure's message
        /// Field-wise equality.
        bool operator==(const Failing&) const = default;
    };
    /// The latest poll failed, but not yet enough of them in a row.
    struct Unconfirmed {
        /// Field-wise equality.
        bool operator==(const Unconfirmed&) const = default;
    };
    /// The alternatives a value can hold.
    using Case = std::variant<Healthy, Failing, Unconfirmed>;

    /// The alternative held.
    Case value;

    /// Healthy, with the poll's snapshot.
    static DaemonHealth healthy(PollSnapshot snapshot) { return {Healthy{std::move(snapshot)}}; }
    /// Failing, with the latest failure's message.
    static DaemonHealth failing(std::string message) { return {Failing{std::move(message)}}; }
    /// Unconfirmed.
    static DaemonHealth unconfirmed() { return {Unconfirmed{}}; }

    /// Whether the alternative held is a `C`.
    template <typename C>
    bool is() const {
        return std::holds_alternative<C>(value);
    }
    /// The snapshot of a healthy poll, else nullptr.
    const PollSnapshot* snapshot() const {
        const auto* healthy = std::get_if<Healthy>(&value);
        return healthy != nullptr ? &healthy->snapshot : nullptr;
    }

    /// Healthy values compare their snapshots in full, uptime included.
    bool operator==(const DaemonHealth&) const = default;
};

}  // namespace zendrova
