#include "ConnectionAdmission.hpp"

#include "HelperLog.hpp"
#include "helper-protocol/HelperIdentifiers.hpp"

namespace zendrova {

ConnectionAdmission ConnectionAdmission::decide(const std::optional<std::string>& ownTeam,
                                                std::optional<uid_t> peerUid,
                                                const std::function<bool(uid_t)>& isAdministrator) {
    if (!ownTeam) {
        return {Refused{std::string(HelperLog::noTeamIdentity)}};
    }
    if (!peerUid) {
        return {Refused{std::string(HelperLog::couldNotAttachRequirement)}};
    }
    if (!isAdministrator(*peerUid)) {
        return {Refused{HelperLog::refusingUid(*peerUid)}};
    }
    return {Admitted{PeerRequirement{std::string(HelperIdentifiers::appBundleID), *ownTeam}, *peerUid}};
}

}  // namespace zendrova
