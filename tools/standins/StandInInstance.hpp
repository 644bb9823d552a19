#pragma once

// What the stand-in tool and the stand-in daemon share: one peer instance of the user's mesh
// configuration under $HOME, and the fault a test may ask them to show.

#include "zendrova/configuration/MeshPaths.hpp"
#include "zendrova/configuration/PeerSettings.hpp"
#include "zendrova/control/TunParams.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace zendrova::standin {

// Set in the environment by a test or the demo; inherited from the launcher through the tool.
inline constexpr const char* faultVariable = "ZENDROVA_STANDIN_FAULT";

enum class Fault {
    none,
    unusableTunParams,  // "tun-params": the tool prints a line that is no TUN parameters record
    failingTunParams,   // "tun-params": the tool explains at length on standard error and exits 1
    silentDaemon,       // the daemon accepts control connections and never answers
    failingDaemon,      // the daemon says why on standard error and exits with status 3 at once
    stubbornDaemon,     // the daemon answers "shutdown" with ok and goes on running
};
Fault faultFromEnvironment();

// The value of "--instance=NAME" among the arguments, or nothing.
std::optional<std::string> instanceArgument(int argc, char** argv);

struct Instance {
    MeshPaths paths;
    std::string name;
    PeerSettings settings;

    // The instance's block of $HOME/.zendrova/config.toml. Throws std::runtime_error saying
    // what is missing.
    static Instance load(const std::string& name);

    // Its TUN parameters: the second host address of the overlay network (10.7.0.2 in
    // 10.7.0.0/24), the network and the MTU of the block. Nothing without a usable network.
    std::optional<TunParams> tunParams() const;
};

}  // namespace zendrova::standin
