#pragma once

#include "zendrova/control/MemberRole.hpp"
#include "zendrova/control/PeerEntry.hpp"
#include "zendrova/desktop/DesktopViewerCapability.hpp"

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace zendrova {

/// How the view-screen action is offered for one peer of the roster.
struct DesktopViewScreenButton {
    /// Why it is disabled when this mesh's daemon is too old to view.
    static constexpr std::string_view restartReason = "Restart this mesh to update its daemon";
    /// Why it is disabled when the link needs the peer upgraded.
    static constexpr std::string_view upgradePeerReason = "Upgrade Zendrova on this peer";
    /// Why it is disabled when the link to the peer cannot carry services.
    static constexpr std::string_view linkUnavailableReason = "Link unavailable";
    /// The peer's access key for screen sharing.
    static constexpr std::string_view desktopAccessKey = "desktop";

    /// Shown but not usable.
    struct Disabled {
        std::optional<std::string> reason;  ///< why, when known
        /// Field-wise equality.
        bool operator==(const Disabled&) const = default;
    };
    /// Not shown.
    struct Hidden {
        /// Field-wise equality.
        bool operator==(const Hidden&) const = default;
    };
    /// Shown and usable.
    struct Enabled {
        /// Field-wise equality.
        bool operator==(const Enabled&) const = default;
    };

    /// The alternatives a value can hold.
    using Case = std::variant<Disabled, Hidden, Enabled>;

    /// The alternative `known`.
    template <typename C>
        requires std::constructible_from<Case, C>
    DesktopViewScreenButton(C known) : value(std::move(known)) {}  // NOLINT: a case is a value

    /// Shown only for a peer that shares its screen with this member's role and is online;
    /// a link that cannot carry services, or a daemon that cannot view, disables it.
    DesktopViewScreenButton(DesktopViewerCapability capability, const PeerEntry& peer,
                            const std::optional<MemberRole>& ownRole);

    /// The alternative held.
    Case value;

    /// Whether the button can be used.
    bool isEnabled() const { return std::holds_alternative<Enabled>(value); }
    /// The reason of a disabled button; absent otherwise.
    std::optional<std::string> reason() const;

    /// Field-wise equality.
    bool operator==(const DesktopViewScreenButton&) const = default;
};

}  // namespace zendrova
