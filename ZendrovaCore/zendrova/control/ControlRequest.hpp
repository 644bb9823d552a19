#pragma once

#include "zendrova/configuration/AccessLevel.hpp"

#include <cstdint>
#include <concepts>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zendrova {

/// One request to a daemon's control socket. Each case names its "method" and writes its
/// payload as further keys of the request line.
struct ControlRequest {
    struct Invite {
        static constexpr std::string_view method = "invite";
        std::uint64_t ttlSecs = 0;
        bool requireApproval = false;
        /// Field-wise equality.
        bool operator==(const Invite&) const = default;
    };
    struct SetAccess {
        static constexpr std::string_view method = "set_access";
        std::map<std::string, AccessLevel> access;  ///< service key to level
        /// Field-wise equality.
        bool operator==(const SetAccess&) const = default;
    };
    struct InviteDecision {
        static constexpr std::string_view method = "invite_decision";
        bool approve = false;
        /// Field-wise equality.
        bool operator==(const InviteDecision&) const = default;
    };
    struct ForgetPeer {
        static constexpr std::string_view method = "forget_peer";
        std::string peerID;
        /// Field-wise equality.
        bool operator==(const ForgetPeer&) const = default;
    };
    struct Desktop {
        static constexpr std::string_view method = "desktop";
        std::string peerID;
        std::string pairing;
        /// Field-wise equality.
        bool operator==(const Desktop&) const = default;
    };
    struct DesktopAudio {
        static constexpr std::string_view method = "desktop_audio";
        std::string pairing;
        /// Field-wise equality.
        bool operator==(const DesktopAudio&) const = default;
    };
    struct DesktopClipboard {
        static constexpr std::string_view method = "desktop_clipboard";
        std::string pairing;
        /// Field-wise equality.
        bool operator==(const DesktopClipboard&) const = default;
    };
    struct MemberAdd {
        static constexpr std::string_view method = "member_add";
        std::string pubkey;
        std::string name;
        /// Field-wise equality.
        bool operator==(const MemberAdd&) const = default;
    };
    struct MemberRemovePreview {
        static constexpr std::string_view method = "member_remove_preview";
        std::string peerID;
        /// Field-wise equality.
        bool operator==(const MemberRemovePreview&) const = default;
    };
    struct MemberRemove {
        static constexpr std::string_view method = "member_remove";
        std::vector<std::string> peerIDs;
        /// Field-wise equality.
        bool operator==(const MemberRemove&) const = default;
    };
    struct MemberRoleChange {
        static constexpr std::string_view method = "member_role";
        std::string peerID;
        bool admin = false;
        /// Field-wise equality.
        bool operator==(const MemberRoleChange&) const = default;
    };
    /// The three rendezvous requests carry the same payload.
    struct RendezvousTarget {
        std::string url;
        std::string password;
        /// Field-wise equality.
        bool operator==(const RendezvousTarget&) const = default;
    };
    struct RendezvousCheck : RendezvousTarget {
        static constexpr std::string_view method = "rendezvous_check";
    };
    struct RendezvousMigrate : RendezvousTarget {
        static constexpr std::string_view method = "rendezvous_migrate";
    };
    struct RendezvousSet : RendezvousTarget {
        static constexpr std::string_view method = "rendezvous_set";
    };
    struct Hello {
        static constexpr std::string_view method = "hello";
        /// Field-wise equality.
        bool operator==(const Hello&) const = default;
    };
    struct ListPeers {
        static constexpr std::string_view method = "list_peers";
        /// Field-wise equality.
        bool operator==(const ListPeers&) const = default;
    };
    struct Status {
        static constexpr std::string_view method = "status";
        /// Field-wise equality.
        bool operator==(const Status&) const = default;
    };
    struct Access {
        static constexpr std::string_view method = "access";
        /// Field-wise equality.
        bool operator==(const Access&) const = default;
    };
    struct Shutdown {
        static constexpr std::string_view method = "shutdown";
        /// Field-wise equality.
        bool operator==(const Shutdown&) const = default;
    };
    struct Members {
        static constexpr std::string_view method = "members";
        /// Field-wise equality.
        bool operator==(const Members&) const = default;
    };

    /// The alternatives a value can hold.
    using Case = std::variant<Invite, SetAccess, InviteDecision, ForgetPeer, Desktop, DesktopAudio,
                              DesktopClipboard, MemberAdd, MemberRemovePreview, MemberRemove,
                              MemberRoleChange, RendezvousCheck, RendezvousMigrate, RendezvousSet, Hello,
                              ListPeers, Status, Access, Shutdown, Members>;

    /// The alternative held.
    Case value;

    /// Every case is a request.
    template <typename C>
        requires std::constructible_from<Case, C&&>
    ControlRequest(C&& request) : value(std::forward<C>(request)) {}  // NOLINT: implicit on purpose

    /// The request as one compact JSON line without its newline: keys sorted at every level,
    /// each "/" written as "\/", other characters as standard JSON with UTF-8 kept as is.
    std::string wireLine() const;

    /// Field-wise equality.
    bool operator==(const ControlRequest&) const = default;
};

}  // namespace zendrova
