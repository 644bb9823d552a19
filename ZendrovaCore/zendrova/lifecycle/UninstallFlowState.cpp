/*
 * Sorts the states into groups by the alternative held, so callers such as defersQuit and
 * uninstallAnyway need not list them.
 */
#include "zendrova/lifecycle/UninstallFlowState.hpp"

#include <algorithm>

namespace zendrova {

bool UninstallFlowState::isWorking() const {
    return std::holds_alternative<Locating>(value) || std::holds_alternative<Checking>(value) ||
           std::holds_alternative<Uninstalling>(value);
}

bool UninstallFlowState::canRetry() const {
    return std::holds_alternative<Blocked>(value) || std::holds_alternative<Failed>(value);
}

bool UninstallFlowState::canOverride() const {
    const auto* blocked = std::get_if<Blocked>(&value);
    // The empty check is needed because all_of is true for an empty list, which would otherwise
    // allow an override.
    return blocked != nullptr && !blocked->blockers.empty() &&
           std::all_of(blocked->blockers.begin(), blocked->blockers.end(),
                       [](const UninstallBlocker& blocker) { return blocker.overridable; });
}

}  // namespace zendrova
