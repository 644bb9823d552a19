/*
 * Judges membership by rendezvous endpoints alone: the configuration file's peer block is read
 * first, and the given settings count when that block is absent or lists none.
 */
#include "zendrova/configuration/Membership.hpp"

#include "zendrova/configuration/ConfigFile.hpp"

namespace zendrova {

bool Membership::isJoined(const MeshPaths& paths, std::string_view instance,
                          const std::optional<PeerSettings>& settings) {
    const auto login = ConfigFile{paths.configFile(), std::string(instance)}.readPeerBlock();
    if (login && !login->rendezvousEndpoints.empty()) {
        return true;
    }
    return settings && !settings->rendezvousEndpoints.empty();
}

}  // namespace zendrova
