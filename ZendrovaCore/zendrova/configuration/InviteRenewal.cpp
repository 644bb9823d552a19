/*
 * Answers invite expiries and join decisions; expiredWhileDeciding_ carries an expiry that came
 * during a pending request over to decided(), which clears it whatever the answer.
 */
#include "zendrova/configuration/InviteRenewal.hpp"

namespace zendrova {

InviteRenewal::Action InviteRenewal::expired(bool pendingApproval, Clock::time_point now) {
    if (pendingApproval) {
        expiredWhileDeciding_ = true;
        return Action::none;
    }
    // An expiry 4 s after the last renewed one is too soon, one after exactly 5 s renews. A
    // too-soon expiry leaves lastExpiry_ alone, so repeated ones don't extend the wait.
    if (lastExpiry_ && now < *lastExpiry_ + minExpiryInterval) {
        return Action::tooSoon;
    }
    lastExpiry_ = now;
    return Action::renew;
}

InviteRenewal::Action InviteRenewal::decided(bool approved) {
    const bool renew = expiredWhileDeciding_ && !approved;
    expiredWhileDeciding_ = false;
    return renew ? Action::renew : Action::none;
}

}  // namespace zendrova
