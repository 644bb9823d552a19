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
struct RawTextTable<InviteEnd> {
    using enum InviteEnd;
    static constexpr std::array<std::pair<InviteEnd, std::string_view>, 2> entries{{
        {expired, "expired"},
        {revoked, "revoked"},
    }};
};

/// One step of an invite conversation, from an "invite" reply's "step".
struct InviteProgress {
    struct Scanned {
        static constexpr std::string_view step = "scanned";
        /// Field-wise equality.
        bool operator==(const Scanned&) const = default;
    };
    struct ApprovalRequested {
        static constexpr std::string_view step = "approval_requested";
        std::string peerID;
        std::string displayName;
        /// Field-wise equality.
        bool operator==(const ApprovalRequested&) const = default;
    };
    struct Decided {
        static constexpr std::string_view step = "decided";
        bool approved = false;
        /// Field-wise equality.
        bool operator==(const Decided&) const = default;
    };
    struct Joined {
        static constexpr std::string_view step = "joined";
        std::string peerID;
        std::string displayName;
        /// Field-wise equality.
        bool operator==(const Joined&) const = default;
    };
    struct Role {
        static constexpr std::string_view step = "role";
        std::string peerID;
        MemberRole role = MemberRole::Case::member;
        bool ok = false;
        std::string message;
        /// Field-wise equality.
        bool operator==(const Role&) const = default;
    };
    struct Ended {
        static constexpr std::string_view step = "ended";
        InviteEnd reason = InviteEnd::expired;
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
