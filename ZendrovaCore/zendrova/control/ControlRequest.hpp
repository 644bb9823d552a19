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
    /// Makes an invite to the mesh.
    struct Invite {
        static constexpr std::string_view method = "invite";  ///< the "method" text
        std::uint64_t ttlSecs = 0;  ///< how long the invite stays valid, in seconds
        bool requireApproval = false;  ///< whether each join waits for an invite decision
        /// Field-wise equality.
        bool operator==(const Invite&) const = default;
    };
    /// Sets the access levels of services.
    struct SetAccess {
        static constexpr std::string_view method = "set_access";  ///< the "method" text
        std::map<std::string, AccessLevel> access;  ///< service key to level
        /// Field-wise equality.
        bool operator==(const SetAccess&) const = default;
    };
    /// Answers a peer's request to join through the current invite.
    struct InviteDecision {
        static constexpr std::string_view method = "invite_decision";  ///< the "method" text
        bool approve = false;  ///< whether to let the peer in
        /// Field-wise equality.
        bool operator==(const InviteDecision&) const = default;
    };
    /// Drops a peer from those the daemon remembers.
    struct ForgetPeer {
        static constexpr std::string_view method = "forget_peer";  ///< the "method" text
        std::string peerID;  ///< the peer to forget
        /// Field-wise equality.
        bool operator==(const ForgetPeer&) const = default;
    };
    /// Asks for a remote desktop session with a peer.
    struct Desktop {
        static constexpr std::string_view method = "desktop";  ///< the "method" text
        std::string peerID;  ///< the peer whose desktop is wanted
        std::string pairing;  ///< the desktop pairing the session belongs to
        /// Field-wise equality.
        bool operator==(const Desktop&) const = default;
    };
    /// Claims this connection for the audio of a desktop pairing.
    struct DesktopAudio {
        static constexpr std::string_view method = "desktop_audio";  ///< the "method" text
        std::string pairing;  ///< the pairing claimed
        /// Field-wise equality.
        bool operator==(const DesktopAudio&) const = default;
    };
    /// Claims this connection as the clipboard conduit of a desktop pairing.
    struct DesktopClipboard {
        static constexpr std::string_view method = "desktop_clipboard";  ///< the "method" text
        std::string pairing;  ///< the pairing claimed
        /// Field-wise equality.
        bool operator==(const DesktopClipboard&) const = default;
    };
    /// Adds a member to the mesh by its public key.
    struct MemberAdd {
        static constexpr std::string_view method = "member_add";  ///< the "method" text
        std::string pubkey;  ///< the new member's public key
        std::string name;  ///< the name to list it under
        /// Field-wise equality.
        bool operator==(const MemberAdd&) const = default;
    };
    /// Asks which members removing a peer would take with it.
    struct MemberRemovePreview {
        static constexpr std::string_view method = "member_remove_preview";  ///< the "method" text
        std::string peerID;  ///< the member to remove
        /// Field-wise equality.
        bool operator==(const MemberRemovePreview&) const = default;
    };
    /// Removes members from the mesh.
    struct MemberRemove {
        static constexpr std::string_view method = "member_remove";  ///< the "method" text
        std::vector<std::string> peerIDs;  ///< the members to remove
        /// Field-wise equality.
        bool operator==(const MemberRemove&) const = default;
    };
    /// Makes a member an administrator or takes that away.
    struct MemberRoleChange {
        static constexpr std::string_view method = "member_role";  ///< the "method" text
        std::string peerID;  ///< the member
        bool admin = false;  ///< whether it is to be an administrator
        /// Field-wise equality.
        bool operator==(const MemberRoleChange&) const = default;
    };
    /// The three rendezvous requests carry the same payload.
    struct RendezvousTarget {
        std::string url;  ///< the rendezvous service's address
        std::string password;  ///< its password; empty for none
        /// Field-wise equality.
        bool operator==(const RendezvousTarget&) const = default;
    };
    /// Tries a rendezvous service without changing anything.
    struct RendezvousCheck : RendezvousTarget {
        static constexpr std::string_view method = "rendezvous_check";  ///< the "method" text
    };
    /// Moves the mesh to another rendezvous service.
    struct RendezvousMigrate : RendezvousTarget {
        static constexpr std::string_view method = "rendezvous_migrate";  ///< the "method" text
    };
    /// Sets the rendezvous service this peer uses.
    struct RendezvousSet : RendezvousTarget {
        static constexpr std::string_view method = "rendezvous_set";  ///< the "method" text
    };
    /// The handshake that begins every connection.
    struct Hello {
        static constexpr std::string_view method = "hello";  ///< the "method" text
        /// Field-wise equality.
        bool operator==(const Hello&) const = default;
    };
    /// Asks for the peer roster.
    struct ListPeers {
        static constexpr std::string_view method = "list_peers";  ///< the "method" text
        /// Field-wise equality.
        bool operator==(const ListPeers&) const = default;
    };
    /// Asks for the daemon's status.
    struct Status {
        static constexpr std::string_view method = "status";  ///< the "method" text
        /// Field-wise equality.
        bool operator==(const Status&) const = default;
    };
    /// Asks for the access levels set.
    struct Access {
        static constexpr std::string_view method = "access";  ///< the "method" text
        /// Field-wise equality.
        bool operator==(const Access&) const = default;
    };
    /// Asks the daemon to stop.
    struct Shutdown {
        static constexpr std::string_view method = "shutdown";  ///< the "method" text
        /// Field-wise equality.
        bool operator==(const Shutdown&) const = default;
    };
    /// Asks for the mesh membership.
    struct Members {
        static constexpr std::string_view method = "members";  ///< the "method" text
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
