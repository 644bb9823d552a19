/*
 * Chooses between the two pauses from who is looking and how the last poll went.
 */
#include "zendrova/control/PollCadence.hpp"

namespace zendrova {

std::chrono::nanoseconds PollCadence::nanoseconds(bool panelVisible, bool viewerOpen, const DaemonHealth& health) {
    if (panelVisible || viewerOpen) {
        return attentive;
    }
    const auto* snapshot = health.snapshot();
    // Health without a snapshot or status counts as not connected.
    const bool connected = snapshot != nullptr && snapshot->status && snapshot->status->connected;
    return connected ? relaxed : attentive;
}

}  // namespace zendrova
