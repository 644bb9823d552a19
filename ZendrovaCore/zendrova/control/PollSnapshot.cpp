/*
 * Compares two polls by everything but the daemon's uptime.
 */
#include "zendrova/control/PollSnapshot.hpp"

namespace zendrova {

namespace {

// Works on its own copy, so the snapshot keeps its uptime.
std::optional<StatusInfo> withoutUptime(std::optional<StatusInfo> status) {
    if (status) {
        status->uptimeMs = 0;
    }
    return status;
}

}  // namespace

bool PollSnapshot::hasSameContent(const PollSnapshot& other) const {
    return rendezvousLive == other.rendezvousLive && peers == other.peers &&
           withoutUptime(status) == withoutUptime(other.status);
}

}  // namespace zendrova
