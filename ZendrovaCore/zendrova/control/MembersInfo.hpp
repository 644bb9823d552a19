#pragma once

#include "zendrova/control/MemberRole.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zendrova {

/// One member of the mesh as the daemon lists it.
struct MemberRow {
    std::string peerID;
    std::string name;
    MemberRole role = MemberRole::Case::member;
    std::string addedBy;
    std::uint64_t addedMs = 0;
    bool online = false;
    std::optional<bool> synced;
    std::vector<std::string> grantedBy;
    std::vector<std::string> adders;

    /// Field-wise equality.
    bool operator==(const MemberRow&) const = default;
};

/// A member that was removed from the mesh, by whom and when.
struct RemovedRow {
    std::string peerID;
    std::string name;
    std::string by;
    std::uint64_t atMs = 0;

    /// Field-wise equality.
    bool operator==(const RemovedRow&) const = default;
};

/// One member a removal would take with it, and whether it may go.
struct PreviewRow {
    std::string peerID;
    std::string name;
    MemberRole role = MemberRole::Case::member;
    std::string addedBy;
    std::uint32_t depth = 0;
    bool online = false;
    bool removable = false;
    std::optional<std::string> reason;

    /// Field-wise equality.
    bool operator==(const PreviewRow&) const = default;
};

/// This peer's own removal from the mesh.
struct MemberRemoval {
    std::string by;
    std::uint64_t atMs = 0;

    /// Field-wise equality.
    bool operator==(const MemberRemoval&) const = default;
};

/// The mesh membership as a "members" reply reports it.
struct MembersInfo {
    std::string meshID;
    std::string meshName;
    MemberRole ownRole = MemberRole::Case::member;
    std::string owner;
    std::vector<MemberRow> members;
    std::vector<RemovedRow> removed;
    std::string membersFP;
    bool syncedWithRendezvous = false;
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    std::uint64_t limitBytes = 0;

    /// Field-wise equality.
    bool operator==(const MembersInfo&) const = default;
};

}  // namespace zendrova
