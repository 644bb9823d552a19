#pragma once

#include "zendrova/common/RawText.hpp"
#include "zendrova/control/MemberRole.hpp"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace zendrova {

/// Why an invite ended.
enum class InviteEnd { expired, revoked };

template <>
/// The raw texts of the invite ends.
struct RawTextTable<InviteEnd> {
    using enum InviteEnd;
    /// Each end with its text.
    static constexpr std::array<std::pair<InviteEnd, std::string_view>, 2> entries{{
        {expired, "expired"},
        {revoked, "revoked"},
    }};
};

/// One step of an invite conversation, from an "invite" reply's "step".
struct InviteProgress {
    /// The invitee scanned the invite.
    struct Scanned {
        static constexpr std::string_view step = "scanned";  ///< the "step" text of this case
        /// Field-wise equality.
        bool operator==(const Scanned&) const = default;
    };
    /// A peer asks to join and waits for an invite decision.
    struct ApprovalRequested {
        /// The "step" text of this case.
        static constexpr std::string_view step = "approval_requested";
        std::string peerID;  ///< the asking peer's id; empty when not given
        std::string displayName;  ///< the asking peer's name; empty when not given
        /// Field-wise equality.
        bool operator==(const ApprovalRequested&) const = default;
    };
    /// The request to join was decided.
    struct Decided {
        static constexpr std::string_view step = "decided";  ///< the "step" text of this case
        bool approved = false;  ///< whether the peer was let in; false when not given
        /// Field-wise equality.
        bool operator==(const Decided&) const = default;
    };
    /// A peer joined the mesh.
    struct Joined {
        static constexpr std::string_view step = "joined";  ///< the "step" text of this case
        std::string peerID;  ///< the new member's id; empty when not given
        std::string displayName;  ///< the new member's name; empty when not given
        /// Field-wise equality.
        bool operator==(const Joined&) const = default;
    };
    /// The outcome of giving the new member its role.
    struct Role {
        static constexpr std::string_view step = "role";  ///< the "step" text of this case
        std::string peerID;  ///< the member's id; empty when not given
        MemberRole role = MemberRole::Case::member;  ///< the role; `member` when not given
        bool ok = false;  ///< whether the role was given; false when not said
        std::string message;  ///< the daemon's words about it; empty when not given
        /// Field-wise equality.
        bool operator==(const Role&) const = default;
    };
    /// The invite ended; the conversation's last step.
    struct Ended {
        static constexpr std::string_view step = "ended";  ///< the "step" text of this case
        InviteEnd reason = InviteEnd::expired;  ///< why it ended
        /// Field-wise equality.
        bool operator==(const Ended&) const = default;
    };

    /// The alternatives a value can hold.
    using Case = std::variant<Scanned, ApprovalRequested, Decided, Joined, Role, Ended>;
    /// The alternative held.
    Case value;

    /// Field-wise equality.
    bool operator==(const InviteProgress&) const = default;
};

}  // namespace zendrova
