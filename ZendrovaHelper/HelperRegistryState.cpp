/*
 * Counts admitted "openTun" requests and starts draining only at a count of zero; from then on
 * admission is refused.
 */
#include "HelperRegistryState.hpp"

#include <algorithm>

namespace zendrova {

OpenTunAdmission HelperRegistryState::admitOpenTun() {
    if (isDraining_) {
        return OpenTunAdmission::refusedDraining;
    }
    ++inFlightOpenTun_;
    return OpenTunAdmission::admitted;
}

void HelperRegistryState::endOpenTun() {
    // An end without a matching admission leaves 0, not -1.
    inFlightOpenTun_ = std::max<std::int64_t>(inFlightOpenTun_ - 1, 0);
}

bool HelperRegistryState::retireIfIdle() {
    if (inFlightOpenTun_ != 0) {
        return false;
    }
    isDraining_ = true;
    return true;
}

}  // namespace zendrova
