/*
 * Compares each health with the one offered just before it, to tell whether observers need it.
 */
#include "zendrova/control/PollPublication.hpp"

namespace zendrova {

namespace {

bool differs(const DaemonHealth& previous, const DaemonHealth& health) {
    const auto* before = previous.snapshot();
    const auto* now = health.snapshot();
    if (before == nullptr || now == nullptr) {
        return previous != health;
    }
    // Checked first because hasSameContent ignores uptime: a fall from 90000 to 4000 must count
    // even if all else matches.
    if (before->status && now->status && now->status->uptimeMs < before->status->uptimeMs) {
        return true;  // the daemon restarted
    }
    return !now->hasSameContent(*before);
}

}  // namespace

bool PollPublication::shouldPublish(const DaemonHealth& health) {
    const bool answer = !previous || differs(*previous, health);
    previous = health;
    return answer;
}

}  // namespace zendrova
