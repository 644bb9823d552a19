#pragma once

// How long the poll loop waits before polling a daemon again.

#include "zendrova/control/DaemonHealth.hpp"

#include <chrono>

namespace zendrova {

/// How long a poll loop waits between two polls.
struct PollCadence {
    /// While someone looks, or while the daemon is not plainly well.
    static constexpr std::chrono::nanoseconds attentive = std::chrono::seconds(2);
    /// A healthy, connected daemon nobody is looking at.
    static constexpr std::chrono::nanoseconds relaxed = std::chrono::seconds(12);

    /// The pause after a poll: attentive while the panel or a viewer is open or the daemon is not healthy and connected, else relaxed.
    static std::chrono::nanoseconds nanoseconds(bool panelVisible, bool viewerOpen, const DaemonHealth& health);
};

}  // namespace zendrova
