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
    static constexpr std::string_view restartReason = "Restart this mesh to update its daemon";
    static constexpr std::string_view upgradePeerReason = "Upgrade Zendrova on this peer";
    static constexpr std::string_view linkUnavailableReason = "Link unavailable";
    /// The peer's access key for screen sharing.
    static constexpr std::string_view desktopAccessKey = "desktop";

    struct Disabled {
        std::optional<std::string> reason;
        /// Field-wise equality.
        bool operator==(const Disabled&) const = default;
    };
    struct Hidden {
        /// Field-wise equality.
        bool operator==(const Hidden&) const = default;
    };
    struct Enabled {
        /// Field-wise equality.
        bool operator==(const Enabled&) const = default;
    };

    /// The alternatives a value can hold.
    using Case = std::variant<Disabled, Hidden, Enabled>;

    template <typename C>
        requires std::constructible_from<Case, C>
    DesktopViewScreenButton(C known) : value(std::move(known)) {}  // NOLINT: a case is a value

    /// Shown only for a peer that shares its screen with this member's role and is online;
    /// a link that cannot carry services, or a daemon that cannot view, disables it.
    DesktopViewScreenButton(DesktopViewerCapability capability, const PeerEntry& peer,
                            const std::optional<MemberRole>& ownRole);

    /// The alternative held.
    Case value;

    bool isEnabled() const { return std::holds_alternative<Enabled>(value); }
    /// The reason of a disabled button; absent otherwise.
    std::optional<std::string> reason() const;

    /// Field-wise equality.
    bool operator==(const DesktopViewScreenButton&) const = default;
};

}  // namespace zendrova
