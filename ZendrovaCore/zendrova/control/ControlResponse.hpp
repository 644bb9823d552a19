#pragma once

#include "zendrova/control/AccessRecords.hpp"
#include "zendrova/control/InviteProgress.hpp"
#include "zendrova/control/MembersInfo.hpp"
#include "zendrova/control/PeerEntry.hpp"
#include "zendrova/control/RendezvousRecords.hpp"
#include "zendrova/control/StatusInfo.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zendrova {

/// One reply line of a daemon, selected by its "kind".
struct ControlResponse {
    /// The answer to the handshake.
    struct Hello {
        static constexpr std::string_view kind = "hello";  ///< the "kind" text
        std::uint32_t protocolVersion = 0;  ///< the daemon's protocol version; 0 when not given
        /// Field-wise equality.
        bool operator==(const Hello&) const = default;
    };
    /// The peer roster.
    struct PeerList {
        static constexpr std::string_view kind = "peer_list";  ///< the "kind" text
        std::vector<PeerEntry> peers;  ///< the peers the daemon knows
        bool rendezvousLive = false;  ///< whether the daemon's rendezvous connection is live
        /// Field-wise equality.
        bool operator==(const PeerList&) const = default;
    };
    /// The daemon's status.
    struct Status {
        static constexpr std::string_view kind = "status";  ///< the "kind" text
        StatusInfo status;  ///< the status reported
        /// Field-wise equality.
        bool operator==(const Status&) const = default;
    };
    /// A request done.
    struct Ok {
        static constexpr std::string_view kind = "ok";  ///< the "kind" text
        std::string message;  ///< what the daemon says about it; empty when not given
        /// Field-wise equality.
        bool operator==(const Ok&) const = default;
    };
    /// Information for the user.
    struct Info {
        static constexpr std::string_view kind = "info";  ///< the "kind" text
        std::string message;  ///< the information; empty when not given
        std::optional<std::string> relay;  ///< the relay concerned, when the daemon names one
        /// Field-wise equality.
        bool operator==(const Info&) const = default;
    };
    /// An invite made and ready to share.
    struct InviteReady {
        static constexpr std::string_view kind = "invite_ready";  ///< the "kind" text
        std::string uri;  ///< the invite to share; empty when not given
        std::uint64_t expiresSecs = 0;  ///< its lifetime in seconds; 0 when not given
        /// Field-wise equality.
        bool operator==(const InviteReady&) const = default;
    };
    /// One step of an invite conversation.
    struct Invite {
        static constexpr std::string_view kind = "invite";  ///< the "kind" text
        InviteProgress progress;  ///< the step
        /// Field-wise equality.
        bool operator==(const Invite&) const = default;
    };
    /// A request refused or failed.
    struct Error {
        static constexpr std::string_view kind = "error";  ///< the "kind" text
        std::string message;  ///< what went wrong; empty when not given
        /// The error's number, when the reply has a numeric code.
        std::optional<std::int32_t> code;
        /// Field-wise equality.
        bool operator==(const Error&) const = default;
    };
    /// A desktop session refused.
    struct DesktopRefused {
        static constexpr std::string_view kind = "desktop_refused";  ///< the "kind" text
        std::optional<std::string> code;  ///< the refusal's code as text, when the reply has one
        std::string message;  ///< why; empty when not given
        /// Field-wise equality.
        bool operator==(const DesktopRefused&) const = default;
    };
    /// The mesh membership.
    struct Members {
        static constexpr std::string_view kind = "members";  ///< the "kind" text
        MembersInfo members;  ///< the membership
        /// Field-wise equality.
        bool operator==(const Members&) const = default;
    };
    /// The members a removal would take with it.
    struct RemovePreview {
        static constexpr std::string_view kind = "member_remove_preview";  ///< the "kind" text
        std::vector<PreviewRow> rows;  ///< one row per member
        /// Field-wise equality.
        bool operator==(const RemovePreview&) const = default;
    };
    /// What trying a rendezvous service found.
    struct RendezvousCheck {
        static constexpr std::string_view kind = "rendezvous_check";  ///< the "kind" text
        ::zendrova::RendezvousCheck check;  ///< the findings
        /// Field-wise equality.
        bool operator==(const RendezvousCheck&) const = default;
    };
    /// The access levels set.
    struct Access {
        static constexpr std::string_view kind = "access";  ///< the "kind" text
        AccessReply reply;  ///< the levels and whether a restart is needed
        /// Field-wise equality.
        bool operator==(const Access&) const = default;
    };
    /// A kind this client does not know, from a newer daemon.
    struct Unrecognized {
        std::string kind;  ///< the kind as the daemon sent it
        /// Field-wise equality.
        bool operator==(const Unrecognized&) const = default;
    };

    /// The alternatives a value can hold.
    using Case = std::variant<Hello, PeerList, Status, Ok, Info, InviteReady, Invite, Error, DesktopRefused,
                              Members, RemovePreview, RendezvousCheck, Access, Unrecognized>;

    /// Initialised explicitly: a nested case's default constructor is not usable here yet.
    Case value{Hello{}};

    /// Whether the alternative held is a `C`.
    template <typename C>
    bool is() const {
        return std::holds_alternative<C>(value);
    }

    /// The "kind" the reply came with.
    std::string_view kind() const;

    /// Decodes one reply line. A known kind missing a key it needs, an "invite" line without a
    /// usable step, and bytes that are not UTF-8 raise ControlError malformedResponse; text that
    /// is not JSON, a line without "kind" or with a key of the wrong type raise the JSON reader's
    /// error. Every one of them is a zendrova::Error whose what() names the key at fault.
    /// An unknown kind is no failure.
    static ControlResponse decode(std::string_view line);

    /// Field-wise equality.
    bool operator==(const ControlResponse&) const = default;
};

}  // namespace zendrova
