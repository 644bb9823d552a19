#pragma once

// A daemon's health as the poller condenses it from its latest polls.

#include "zendrova/control/PollSnapshot.hpp"

#include <string>
#include <variant>

namespace zendrova {

struct DaemonHealth {
    // The last poll succeeded.
    struct Healthy {
        PollSnapshot snapshot;
        bool operator==(const Healthy&) const = default;
    };
    // At least the failure threshold of polls in a row failed; the message tells the latest.
    struct Failing {
        std::string message;
        bool operator==(const Failing&) const = default;
    };
    // The latest poll failed, but not yet enough of them in a row.
    struct Unconfirmed {
        bool operator==(const Unconfirmed&) const = default;
    };
    using Case = std::variant<Healthy, Failing, Unconfirmed>;

    Case value;

    static DaemonHealth healthy(PollSnapshot snapshot) { return {Healthy{std::move(snapshot)}}; }
    static DaemonHealth failing(std::string message) { return {Failing{std::move(message)}}; }
    static DaemonHealth unconfirmed() { return {Unconfirmed{}}; }

    template <typename C>
    bool is() const {
        return std::holds_alternative<C>(value);
    }
    // The snapshot of a healthy poll, else nullptr.
    const PollSnapshot* snapshot() const {
        const auto* healthy = std::get_if<Healthy>(&value);
        return healthy != nullptr ? &healthy->snapshot : nullptr;
    }

    // Healthy values compare their snapshots in full, uptime included.
    bool operator==(const DaemonHealth&) const = default;
};

}  // namespace zendrova
