#include "zendrova/control/PollCadence.hpp"

namespace zendrova {

std::uint64_t PollCadence::nanoseconds(bool panelVisible, bool viewerOpen, const DaemonHealth& health) {
    if (panelVisible || viewerOpen) {
        return attentiveNanoseconds;
    }
    const auto* snapshot = health.snapshot();
    const bool connected = snapshot != nullptr && snapshot->status && snapshot->status->connected;
    return connected ? relaxedNanoseconds : attentiveNanoseconds;
}

}  // namespace zendrova
