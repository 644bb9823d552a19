#pragma once

// How long the poll loop waits before polling a daemon again.

#include "zendrova/control/DaemonHealth.hpp"

#include <cstdint>

namespace zendrova {

/// How long a poll loop waits between two polls.
struct PollCadence {
    /// While someone looks, or while the daemon is not plainly well.
    static constexpr std::uint64_t attentiveNanoseconds = 2'000'000'000;
    /// A healthy, connected daemon nobody is looking at.
    static constexpr std::uint64_t relaxedNanoseconds = 12'000'000'000;

    /// The pause after a poll: attentive while the panel or a viewer is open or the daemon is not healthy and connected, else relaxed.
    static std::uint64_t nanoseconds(bool panelVisible, bool viewerOpen, const DaemonHealth& health);
};

}  // namespace zendrova
