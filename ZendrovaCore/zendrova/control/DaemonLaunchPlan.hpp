#pragma once

// What the launcher does about an instance's daemon, decided from its presence.

#include "zendrova/control/DaemonPresence.hpp"
#include "zendrova/control/StatusInfo.hpp"

#include <cstdint>

namespace zendrova {

/// The kind of daemon the instance needs.
class DaemonBackendRequirement {
public:
    /// A daemon without a TUN device, or one with it.
    enum Value : std::uint8_t { userspace, tun };
    /// The requirement `value`.
    constexpr DaemonBackendRequirement(Value value) : value_(value) {}  // NOLINT: a case is a value
    /// The requirement, for switch and comparison.
    constexpr operator Value() const { return value_; }                  // NOLINT: switch and compare

    /// A privileged daemon suits neither; otherwise the daemon's TUN mode must match.
    bool accepts(const StatusInfo& status) const;

private:
    Value value_;
};

/// What to do about an instance's daemon before using it.
class DaemonLaunchPlan {
public:
    /// Use the running daemon, leave a privileged one alone, start one, wait for the process holding the instance, or restart the running one.
    enum Value : std::uint8_t { reuse, keepPrivileged, launch, waitForOwner, restart };
    /// The plan `value`.
    constexpr DaemonLaunchPlan(Value value) : value_(value) {}  // NOLINT: a case is a value
    /// The plan, for switch and comparison.
    constexpr operator Value() const { return value_; }          // NOLINT: switch and compare

    /// `ownerBusy`: another process holds the instance (the caller's finding, from the
    /// instance lock). `wantsTun`: the instance's settings ask for a TUN device.
    static DaemonLaunchPlan decide(const DaemonPresence& presence, bool ownerBusy, bool wantsTun);

private:
    Value value_;
};

/// How the launcher's start of an instance ended.
class DaemonLaunchDisposition {
public:
    /// The ways a start can end.
    enum Value : std::uint8_t {
        reusedRunning,    ///< a suitable daemon was already running
        keptPrivileged,   ///< a privileged daemon was left alone
        launchedFresh,    ///< a new daemon was started and read the current configuration
        waitingForOwner,  ///< another process holds the instance
    };
    /// The disposition `value`.
    constexpr DaemonLaunchDisposition(Value value) : value_(value) {}  // NOLINT: a case is a value
    /// The disposition, for switch and comparison.
    constexpr operator Value() const { return value_; }                 // NOLINT: switch and compare

    /// Whether the daemon now running read the current configuration (it was just started).
    constexpr bool loadedCurrentConfig() const { return value_ == launchedFresh; }

private:
    Value value_;
};

}  // namespace zendrova
