#pragma once

// How long the poll loop waits before polling a daemon again.

#include "zendrova/control/DaemonHealth.hpp"

#include <chrono>

namespace zendrova {

struct PollCadence {
    // While someone looks, or while the daemon is not plainly well.
    static constexpr std::chrono::nanoseconds attentive = std::chrono::seconds(2);
    // A healthy, connected daemon nobody is looking at.
    static constexpr std::chrono::nanoseconds relaxed = std::chrono::seconds(12);

    static std::chrono::nanoseconds nanoseconds(bool panelVisible, bool viewerOpen, const DaemonHealth& health);
};

}  // namespace zendrova
