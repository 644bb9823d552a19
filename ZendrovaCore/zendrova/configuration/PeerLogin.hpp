#pragma once

#include "zendrova/configuration/TOML.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zendrova {

/// An instance's login keys as its [[peer]] block holds them.
struct PeerLogin {
    static constexpr std::array<std::string_view, 6> keys = {"rendezvous_endpoints", "password", "mesh_id",
                                                             "display_name", "mesh_name", "mesh_name_rev"};
    /// Written by older builds; its mere presence matters.
    static constexpr std::string_view meshKeyKey = "mesh_key";
    /// The daemon's member list in the instance directory.
    static constexpr std::string_view memberListFile = "members.bin";

    std::vector<std::string> rendezvousEndpoints;
    std::string password;
    std::string meshID;  ///< written by the daemon
    std::string displayName;
    std::string meshName;
    std::uint64_t meshNameRev = 0;
    bool holdsMeshKey = false;

    /// From the values of a block (the later of two equal keys already won).
    static PeerLogin fromValues(const TOML::Values& values);

    /// A block from before member lists: no mesh id and no member list beside it.
    bool isLegacy(const std::filesystem::path& instanceDir) const;
    /// True when rewriting the block could lose the instance's membership: without a mesh id,
    /// only a member list without a legacy mesh key makes a rewrite safe.
    bool refusesRewrite(const std::filesystem::path& instanceDir) const;

    /// Field-wise equality.
    bool operator==(const PeerLogin&) const = default;
};

}  // namespace zendrova
