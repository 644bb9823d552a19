/*
 * Decides whether the view-screen action for a peer is hidden, disabled or enabled. The first
 * check that applies wins: the link, then the peer's offer and presence, then this daemon's viewer
 * capability. A peer with a link problem therefore gets a disabled button even when it is offline
 * or does not share its screen.
 */
#include "zendrova/desktop/DesktopViewScreenButton.hpp"

namespace zendrova {

namespace {

DesktopViewScreenButton::Case decide(DesktopViewerCapability capability, const PeerEntry& peer,
                                     const std::optional<MemberRole>& ownRole) {
    using Button = DesktopViewScreenButton;
    // The link comes first: a peer that must upgrade says so whatever it offers.
    if (peer.link.is(LinkKind::Case::needsUpgrade)) {
        return Button::Disabled{std::string(Button::upgradePeerReason)};
    }
    if (peer.link.is(LinkKind::Case::other)) {
        return Button::Disabled{std::string(Button::linkUnavailableReason)};
    }
    if (!peer.offers(Button::desktopAccessKey, ownRole) || !peer.online) {
        return Button::Hidden{};
    }
    switch (capability.value) {
    // Without a status it is unknown whether a restart would help, so no reason is given.
    case DesktopViewerCapability::Case::noStatus: return Button::Disabled{std::nullopt};
    case DesktopViewerCapability::Case::daemonOutdated: return Button::Disabled{std::string(Button::restartReason)};
    case DesktopViewerCapability::Case::supported: break;
    }
    return Button::Enabled{};
}

}  // namespace

DesktopViewScreenButton::DesktopViewScreenButton(DesktopViewerCapability capability, const PeerEntry& peer,
                                                 const std::optional<MemberRole>& ownRole)
    : value(decide(capability, peer, ownRole)) {}

// Also absent for a button disabled without a reason, so an empty result does not mean usable;
// isEnabled() tells that.
std::optional<std::string> DesktopViewScreenButton::reason() const {
    if (const auto* disabled = std::get_if<Disabled>(&value)) {
        return disabled->reason;
    }
    return std::nullopt;
}

}  // namespace zendrova
