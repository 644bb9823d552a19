#pragma once

#include <chrono>
#include <optional>

namespace zendrova {

/// Decides when the interface asks for a fresh invite while one is on screen.
class InviteRenewal {
public:
    /// The clock whose times the caller passes in.
    using Clock = std::chrono::system_clock;
    /// What the interface should do now.
    enum class Action {
        none,     ///< nothing
        renew,    ///< ask for a fresh invite
        tooSoon,  ///< the last expiry was too recent; do not renew again yet
    };


    /// Expiries closer together than this are not renewed again.
    static constexpr std::chrono::seconds minExpiryInterval{5};

    /// The displayed invite expired. With a join request waiting for the owner, renewal waits for
    /// the decision.
    Action expired(bool pendingApproval, Clock::time_point now);
    /// The owner answered a pending join request: an invite that expired meanwhile is renewed when
    /// the request was refused.
    Action decided(bool approved);
    /// A new invite was obtained.
    void renewed() { expiredWhileDeciding_ = false; }

    /// Field-wise equality.
    bool operator==(const InviteRenewal&) const = default;

private:
    std::optional<Clock::time_point> lastExpiry_;
    bool expiredWhileDeciding_ = false;
};

}  // namespace zendrova
