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
    struct Hello {
        static constexpr std::string_view kind = "hello";
        std::uint32_t protocolVersion = 0;
        /// Field-wise equality.
        bool operator==(const Hello&) const = default;
    };
    struct PeerList {
        static constexpr std::string_view kind = "peer_list";
        std::vector<PeerEntry> peers;
        bool rendezvousLive = false;
        /// Field-wise equality.
        bool operator==(const PeerList&) const = default;
    };
    struct Status {
        static constexpr std::string_view kind = "status";
        StatusInfo status;
        /// Field-wise equality.
        bool operator==(const Status&) const = default;
    };
    struct Ok {
        static constexpr std::string_view kind = "ok";
        std::string message;
        /// Field-wise equality.
        bool operator==(const Ok&) const = default;
    };
    struct Info {
        static constexpr std::string_view kind = "info";
        std::string message;
        std::optional<std::string> relay;
        /// Field-wise equality.
        bool operator==(const Info&) const = default;
    };
    struct InviteReady {
        static constexpr std::string_view kind = "invite_ready";
        std::string uri;
        std::uint64_t expiresSecs = 0;
        /// Field-wise equality.
        bool operator==(const InviteReady&) const = default;
    };
    struct Invite {
        static constexpr std::string_view kind = "invite";
        InviteProgress progress;
        /// Field-wise equality.
        bool operator==(const Invite&) const = default;
    };
    struct Error {
        static constexpr std::string_view kind = "error";
        std::string message;
        std::optional<std::int32_t> code;
        /// Field-wise equality.
        bool operator==(const Error&) const = default;
    };
    struct DesktopRefused {
        static constexpr std::string_view kind = "desktop_refused";
        std::optional<std::string> code;
        std::string message;
        /// Field-wise equality.
        bool operator==(const DesktopRefused&) const = default;
    };
    struct Members {
        static constexpr std::string_view kind = "members";
        MembersInfo members;
        /// Field-wise equality.
        bool operator==(const Members&) const = default;
    };
    struct RemovePreview {
        static constexpr std::string_view kind = "member_remove_preview";
        std::vector<PreviewRow> rows;
        /// Field-wise equality.
        bool operator==(const RemovePreview&) const = default;
    };
    struct RendezvousCheck {
        static constexpr std::string_view kind = "rendezvous_check";
        ::zendrova::RendezvousCheck check;
        /// Field-wise equality.
        bool operator==(const RendezvousCheck&) const = default;
    };
    struct Access {
        static constexpr std::string_view kind = "access";
        AccessReply reply;
        /// Field-wise equality.
        bool operator==(const Access&) const = default;
    };
    /// A kind this client does not know, from a newer daemon.
    struct Unrecognized {
        std::string kind;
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
