#pragma once

#include "zendrova/control/LinkKind.hpp"
#include "zendrova/control/MemberRole.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zendrova {

/// One peer of the roster, as a "peer_list" reply carries it and as the state database
/// remembers it.
struct PeerEntry {
    std::string peerID;  ///< the peer's identifier
    std::string displayName;  ///< the name the peer shows
    std::optional<std::string> overlayIP;  ///< its overlay address, when it has one
    bool online = false;  ///< whether it is connected now
    LinkKind link = LinkKind::Case::none;  ///< how it is reached
    std::optional<std::uint32_t> rttMs;  ///< the measured round-trip time, in milliseconds
    std::uint64_t inBytes = 0;  ///< bytes received from it
    std::uint64_t outBytes = 0;  ///< bytes sent to it
    std::string deviceType;  ///< the kind of device it says it is
    std::optional<MemberRole> role;  ///< its role in the mesh, when known
    std::optional<std::string> addedBy;  ///< the member that added it, when known
    /// Service key to the level the peer offers it at, as the peer sent it (texts of newer
    /// peers included).
    std::optional<std::map<std::string, std::string>> access;

    /// Whether the peer offers the service to anyone at all.
    bool advertises(std::string_view serviceKey) const;
    /// Whether the peer offers the service to a member holding `role`.
    bool offers(std::string_view serviceKey, const std::optional<MemberRole>& role) const;


    /// Field-wise equality.
    bool operator==(const PeerEntry&) const = default;
};

}  // namespace zendrova
