/*
 * Closes and reads the gate under the same mutex that withLaunchPermit holds during a launch.
 */
#include "zendrova/lifecycle/LaunchGate.hpp"

namespace zendrova {

bool LaunchGate::close() {
    const std::lock_guard lock(mutex_);
    return !std::exchange(closed_, true);
}

bool LaunchGate::permitsLaunch() const {
    const std::lock_guard lock(mutex_);
    return !closed_;
}

}  // namespace zendrova
