/*
 * Maps a helper registration state and two facts about the app build to one displayable status,
 * then derives the user's note and the permission to enable TUN from it. Signing and install
 * location outrank registration, so a registered helper in an unsigned build still resolves to
 * unsignedBuild. The note and the permission depend on the stored case alone.
 */
#include "zendrova/helper-protocol/PrivilegedStatus.hpp"

namespace zendrova {

PrivilegedStatus PrivilegedStatus::resolve(HelperRegistrationState registration, bool buildIsSigned,
                                           bool inApplications) {
    if (!buildIsSigned) {
        return unsignedBuild;
    }
    if (!inApplications) {
        return outsideApplications;
    }
    switch (registration) {
        case HelperRegistrationState::notRegistered:
            return notRegistered;
        case HelperRegistrationState::awaitingApproval:
            return awaitingApproval;
        case HelperRegistrationState::enabled:
            return enabled;
        case HelperRegistrationState::needsReapproval:
            return needsReapproval;
    }
    // Reached only if `registration` holds a value matching no case; it then counts as not
    // registered.
    return notRegistered;
}

std::optional<std::string_view> PrivilegedStatus::note() const {
    switch (value_) {
        case unsignedBuild:
            return "TUN needs a signed build of the app (set CODESIGN_ID).";
        case outsideApplications:
            return "Move the app to /Applications to enable TUN.";
        case notRegistered:
            return "Enabling this installs a privileged helper (you'll approve it once).";
        case awaitingApproval:
            return "Approve the helper in System Settings \u2192 Login Items & Extensions.";
        case enabled:
            return std::nullopt;
        case needsReapproval:
            return "The privileged helper needs re-approval after the app moved.";
    }
    return std::nullopt;
}

// Already enabled counts as allowed. While approval is pending the answer is no, because the
// remaining step is in System Settings, as note() says.
bool PrivilegedStatus::allowsEnabling() const {
    switch (value_) {
        case notRegistered:
        case enabled:
        case needsReapproval:
            return true;
        case unsignedBuild:
        case outsideApplications:
        case awaitingApproval:
            return false;
    }
    return false;
}

}  // namespace zendrova
