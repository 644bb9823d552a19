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
    std::string peerID;
    std::string displayName;
    std::optional<std::string> overlayIP;
    bool online = false;
    LinkKind link = LinkKind::Case::none;
    std::optional<std::uint32_t> rttMs;
    std::uint64_t inBytes = 0;
    std::uint64_t outBytes = 0;
    std::string deviceType;
    std::optional<MemberRole> role;
    std::optional<std::string> addedBy;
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
