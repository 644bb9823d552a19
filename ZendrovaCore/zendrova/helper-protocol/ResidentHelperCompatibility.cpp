/*
 * Sorts a helper's status reply into one of four relations to the application.
 */
#include "zendrova/helper-protocol/ResidentHelperCompatibility.hpp"

#include "zendrova/helper-protocol/HelperWire.hpp"

namespace zendrova::ResidentHelperCompatibility {

Action action(const HelperStatusReply& status, std::uint64_t requiredBuild) {
    if (status.protocolVersion != HelperWire::version) {
        return Action::incompatible;
    }
    // Any text but "running" lands here, unknown ones included.
    if (status.lifecycle != rawValue(HelperWire::Lifecycle::running)) {
        return Action::retiring;
    }
    // With 4 required, 3 is outdated; 4 and 5 pass.
    if (status.build < requiredBuild) {
        return Action::outdated;
    }
    return Action::compatible;
}

}  // namespace zendrova::ResidentHelperCompatibility
