/*
 * Runs its checks in a fixed order, and the first that fails decides the refusal and its log line.
 * A peer that passes them all is admitted with a requirement built from the app's identifier and
 * the helper's own team.
 */
#include "ConnectionAdmission.hpp"

#include "HelperLog.hpp"
#include "zendrova/helper-protocol/HelperIdentifiers.hpp"

#include <cerrno>

namespace zendrova {

ConnectionAdmission ConnectionAdmission::decide(const std::optional<std::string>& ownTeam, std::optional<uid_t> peerUid,
                                                const std::function<SystemResult<bool>(uid_t)>& isAdministrator,
                                                int lookupError) {
    // Comes before the identity checks: a missing peerUid with EMFILE is refused as a shortage,
    // with ESRCH as a requirement that could not be attached.
    if ((!ownTeam || !peerUid) && isExhaustion(lookupError)) {
        return {Refused{HelperLog::outOfResources(!ownTeam ? "own identity" : "peer lookup", lookupError)}};
    }
    if (!ownTeam) {
        return {Refused{std::string(HelperLog::noTeamIdentity)}};
    }
    if (!peerUid) {
        return {Refused{std::string(HelperLog::couldNotAttachRequirement)}};
    }
    // A lookup of the user and group database that ran out of descriptors or memory is
    // exhaustion, not a verdict on the user.
    const auto administrator = isAdministrator(*peerUid);
    if (!administrator && isExhaustion(administrator.error())) {
        return {Refused{HelperLog::outOfResources("administrator lookup", administrator.error())}};
    }
    // A lookup that failed for any other reason is refused just like a user who is no
    // administrator.
    if (!administrator || !*administrator) {
        return {Refused{HelperLog::refusingUid(*peerUid)}};
    }
    return {Admitted{PeerRequirement{std::string(HelperIdentifiers::appBundleID), *ownTeam}, *peerUid}};
}

bool ConnectionAdmission::isExhaustion(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS || error == EAGAIN;
}

}  // namespace zendrova
