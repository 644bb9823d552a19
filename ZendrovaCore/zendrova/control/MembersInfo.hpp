#pragma once

#include "zendrova/control/MemberRole.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zendrova {

/// One member of the mesh as the daemon lists it.
struct MemberRow {
    std::string peerID;  ///< the member's peer id
    std::string name;  ///< the member's display name; empty when not given
    MemberRole role = MemberRole::Case::member;  ///< the member's role; `member` when not given
    std::string addedBy;  ///< who added the member; empty when not given
    /// When the member was added, in milliseconds as the daemon reports them.
    std::uint64_t addedMs = 0;
    bool online = false;  ///< whether the member is online now
    /// Whether the member is in step with the membership, when the daemon says.
    std::optional<bool> synced;
    /// Who granted the member its role, as the daemon lists them.
    std::vector<std::string> grantedBy;
    std::vector<std::string> adders;  ///< who added the member, as the daemon lists them

    /// Field-wise equality.
    bool operator==(const MemberRow&) const = default;
};

/// A member that was removed from the mesh, by whom and when.
struct RemovedRow {
    std::string peerID;  ///< the removed member's peer id
    std::string name;  ///< the removed member's display name; empty when not given
    std::string by;  ///< who removed it; empty when not given
    std::uint64_t atMs = 0;  ///< when it was removed, in milliseconds as the daemon reports them

    /// Field-wise equality.
    bool operator==(const RemovedRow&) const = default;
};

/// One member a removal would take with it, and whether it may go.
struct PreviewRow {
    std::string peerID;  ///< the member's peer id
    std::string name;  ///< the member's display name; empty when not given
    MemberRole role = MemberRole::Case::member;  ///< the member's role; `member` when not given
    std::string addedBy;  ///< who added the member; empty when not given
    std::uint32_t depth = 0;  ///< how many additions separate it from the member being removed
    bool online = false;  ///< whether the member is online now
    bool removable = false;  ///< whether the removal may take this member
    std::optional<std::string> reason;  ///< why it may not, when the daemon says

    /// Field-wise equality.
    bool operator==(const PreviewRow&) const = default;
};

/// This peer's own removal from the mesh.
struct MemberRemoval {
    std::string by;  ///< who removed this peer; empty when not given
    std::uint64_t atMs = 0;  ///< when, in milliseconds as the daemon reports them

    /// Field-wise equality.
    bool operator==(const MemberRemoval&) const = default;
};

/// The mesh membership as a "members" reply reports it.
struct MembersInfo {
    std::string meshID;  ///< the mesh's id
    std::string meshName;  ///< the mesh's name; empty when not given
    MemberRole ownRole = MemberRole::Case::member;  ///< this peer's role; `member` when not given
    std::string owner;  ///< the owner's peer id; empty when not given
    std::vector<MemberRow> members;  ///< the current members
    std::vector<RemovedRow> removed;  ///< the members removed so far
    /// The membership's fingerprint, as the status reports it; empty when not given.
    std::string membersFP;
    /// Whether the membership is in step with the rendezvous service.
    bool syncedWithRendezvous = false;
    std::uint64_t entries = 0;  ///< the number of entries in the membership record
    std::uint64_t bytes = 0;  ///< the membership record's size in bytes
    std::uint64_t limitBytes = 0;  ///< the most bytes the membership record may take

    /// Field-wise equality.
    bool operator==(const MembersInfo&) const = default;
};

}  // namespace zendrova
