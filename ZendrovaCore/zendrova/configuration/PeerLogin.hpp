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
    /// The block keys read into this record, in field order.
    static constexpr std::array<std::string_view, 6> keys = {"rendezvous_endpoints", "password", "mesh_id",
                                                             "display_name", "mesh_name", "mesh_name_rev"};
    /// Written by older builds; its mere presence matters.
    static constexpr std::string_view meshKeyKey = "mesh_key";
    /// The daemon's member list in the instance directory.
    static constexpr std::string_view memberListFile = "members.bin";

    std::vector<std::string> rendezvousEndpoints;  ///< the rendezvous addresses, `rendezvous_endpoints`
    std::string password;          ///< the login password, `password`
    std::string meshID;  ///< written by the daemon
    std::string displayName;       ///< this peer's name in the mesh, `display_name`
    std::string meshName;          ///< the mesh's name, `mesh_name`

    std::uint64_t meshNameRev = 0; ///< `mesh_name_rev`; 0 when absent or not a number
    bool holdsMeshKey = false;     ///< whether the block has a legacy `mesh_key` entry at all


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
