#pragma once

#include "zendrova/configuration/MeshPaths.hpp"
#include "zendrova/configuration/PeerSettings.hpp"

#include <optional>
#include <string_view>

namespace zendrova {

/// Whether a peer instance is a member of a mesh.
struct Membership {

    /// True when the instance has somewhere to join: its block lists a rendezvous endpoint, or
    /// failing that the given settings do. Throws read errors of the configuration file.
    static bool isJoined(const MeshPaths& paths, std::string_view instance,
                         const std::optional<PeerSettings>& settings);
};

}  // namespace zendrova
