#pragma once

#include "zendrova/configuration/AccessLevel.hpp"
#include "zendrova/configuration/WebService.hpp"
#include "zendrova/control/AccessRecords.hpp"
#include "zendrova/control/DesktopVirtualDisplayStatus.hpp"
#include "zendrova/control/MemberRole.hpp"
#include "zendrova/control/MembersInfo.hpp"
#include "zendrova/control/RendezvousRecords.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zendrova {

/// A daemon's account of itself, from a "status" reply.
struct StatusInfo {
    std::string peerID;  ///< this peer's id
    std::string displayName;  ///< this peer's name in the mesh
    std::string rendezvous;  ///< the rendezvous service in use, as the daemon names it
    /// The rendezvous endpoints the daemon is configured with.
    std::vector<std::string> rendezvousEndpoints;
    std::optional<std::string> overlayIP;  ///< this peer's overlay address, once it has one
    bool connected = false;  ///< whether the daemon is connected to the mesh
    std::uint64_t uptimeMs = 0;  ///< how long the daemon has run, in milliseconds
    std::string linkMode;  ///< the link mode the daemon runs with, as its text
    /// Whether the daemon runs privileged.
    bool privileged = false;
    bool tun = false;  ///< whether the daemon runs with a TUN device
    bool shell = false;  ///< whether the daemon offers the shell service
    bool files = false;  ///< whether the daemon offers the file service
    bool nfs = false;  ///< whether the daemon offers files over NFS
    bool desktop = false;  ///< whether the daemon serves this desktop; false when not reported
    /// Whether the served desktop may be controlled, not only seen; false when not reported.
    bool desktopControl = false;
    bool desktopHosting = false;  ///< whether desktop hosting is turned on; false when not reported
    /// Whether the daemon holds the screen recording permission; false when not reported.
    bool desktopScreenRecording = false;
    /// Whether the daemon holds the accessibility permission; false when not reported.
    bool desktopAccessibility = false;
    /// The virtual display's state; `off` when not reported.
    DesktopVirtualDisplayStatus desktopVirtualDisplay = DesktopVirtualDisplayStatus::Case::off;
    std::vector<WebService> webServices;  ///< the web services the daemon exposes
    /// Why the rendezvous service refused this peer's registration, when it did.
    std::optional<std::string> registrationRefusal;
    /// Whether the daemon can view other peers' desktops; false when not reported.
    bool desktopViewer = false;
    std::optional<std::string> meshID;  ///< an empty text from the daemon counts as absent
    std::optional<MemberRole> role;  ///< this peer's role in the mesh, when reported
    /// The fingerprint of the mesh membership; a new value means the membership changed.
    std::optional<std::string> membersFP;
    /// This peer's removal from the mesh, when it was removed.
    std::optional<MemberRemoval> removed;
    /// The move to another rendezvous service under way, if any.
    std::optional<RendezvousMove> rendezvousMove;
    /// Level by service key; entries with unknown levels are dropped.
    std::map<std::string, AccessLevel> access;
    std::vector<PortAccess> portAccess;  ///< the access level of each exposed port
    /// The level for all ports at once, when set; unknown levels give nothing.
    std::optional<AccessLevel> allPortsAccess;

    /// "HH:MM:SS", with "<days>d " in front from one day on.
    static std::string formatUptime(std::uint64_t milliseconds);
    /// The uptime, formatted as formatUptime does.
    std::string uptime() const { return formatUptime(uptimeMs); }

    /// Field-wise equality.
    bool operator==(const StatusInfo&) const = default;
};

}  // namespace zendrova
