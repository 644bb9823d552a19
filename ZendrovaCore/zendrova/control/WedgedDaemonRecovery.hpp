#pragma once

// Whether a daemon that does not answer should be restarted now, at most once per interval.

#include "zendrova/control/DaemonPresence.hpp"

#include <chrono>
#include <optional>

namespace zendrova {

/// The restart decisions for one daemon that may be wedged.
struct WedgedDaemonRecovery {
    /// A wall-clock instant.
    using TimePoint = std::chrono::system_clock::time_point;

    /// How long, in seconds, a daemon process may exist without answering before it counts as
    /// wedged.
    static constexpr double startupGrace = 30;

    double interval = 0;  ///< least time between two restart decisions, in seconds
    std::optional<TimePoint> lastAttempt;  ///< when the last restart was decided

    /// No restart decided yet, at most one every `interval` seconds.
    explicit WedgedDaemonRecovery(double interval) : interval(interval) {}

    /// A daemon that times out is wedged; one with no socket (or nobody accepting) is wedged
    /// once its process is `startupGrace` old. Ages are in seconds.
    static bool isWedged(const DaemonPresence& presence, double childAge);

    /// With a daemon process of ours (`childAge` present): restart when it is wedged. Without
    /// one: restart when a relaunch is pending and no daemon answers. Either way not sooner than
    /// `interval` after the last decision; a true answer records `now` as that decision.
    bool shouldRestart(const DaemonPresence& presence, std::optional<double> childAge, bool relaunchPending,
                       TimePoint now);

    /// Field-wise equality.
    bool operator==(const WedgedDaemonRecovery&) const = default;
};

}  // namespace zendrova
