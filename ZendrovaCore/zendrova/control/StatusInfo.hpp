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
    std::string peerID;
    std::string displayName;
    std::string rendezvous;
    std::vector<std::string> rendezvousEndpoints;
    std::optional<std::string> overlayIP;
    bool connected = false;
    std::uint64_t uptimeMs = 0;
    std::string linkMode;
    bool privileged = false;
    bool tun = false;
    bool shell = false;
    bool files = false;
    bool nfs = false;
    bool desktop = false;
    bool desktopControl = false;
    bool desktopHosting = false;
    bool desktopScreenRecording = false;
    bool desktopAccessibility = false;
    DesktopVirtualDisplayStatus desktopVirtualDisplay = DesktopVirtualDisplayStatus::Case::off;
    std::vector<WebService> webServices;
    std::optional<std::string> registrationRefusal;
    bool desktopViewer = false;
    std::optional<std::string> meshID;  ///< an empty text from the daemon counts as absent
    std::optional<MemberRole> role;
    std::optional<std::string> membersFP;
    std::optional<MemberRemoval> removed;
    std::optional<RendezvousMove> rendezvousMove;
    std::map<std::string, AccessLevel> access;
    std::vector<PortAccess> portAccess;
    std::optional<AccessLevel> allPortsAccess;

    /// "HH:MM:SS", with "<days>d " in front from one day on.
    static std::string formatUptime(std::uint64_t milliseconds);
    std::string uptime() const { return formatUptime(uptimeMs); }

    /// Field-wise equality.
    bool operator==(const StatusInfo&) const = default;
};

}  // namespace zendrova
