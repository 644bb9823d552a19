#include "StandInInstance.hpp"

#include "zendrova/configuration/ConfigFile.hpp"
#include "zendrova/common/IPv4CIDR.hpp"

#include <cstdlib>
#include <stdexcept>

namespace zendrova::standin {

Fault faultFromEnvironment() {
    const char* value = std::getenv(faultVariable);
    const std::string_view fault = value != nullptr ? value : "";
    if (fault == "unusable-tun-params") {
        return Fault::unusableTunParams;
    }
    if (fault == "failing-tun-params") {
        return Fault::failingTunParams;
    }
    if (fault == "silent-daemon") {
        return Fault::silentDaemon;
    }
    if (fault == "stubborn-daemon") {
        return Fault::stubbornDaemon;
    }
    if (fault == "failing-daemon") {
        return Fault::failingDaemon;
    }
    // An unset variable and an unrecognised value both end here, so a misspelt fault name gives
    // normal behaviour, not an error.
    return Fault::none;
}

std::optional<std::string> instanceArgument(int argc, char** argv) {
    constexpr std::string_view prefix = "--instance=";
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument.starts_with(prefix)) {
            // The first match wins, and "--instance=" alone yields an empty string rather than
            // nothing.
            return std::string(argument.substr(prefix.size()));
        }
    }
    return std::nullopt;
}

Instance Instance::load(const std::string& name) {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        throw std::runtime_error("HOME is not set");
    }
    // A non-empty result is the complaint, so true means the name is rejected.
    if (MeshPaths::validateInstanceName(name)) {
        throw std::runtime_error("not an instance name: " + name);
    }
    MeshPaths paths{home};
    const ConfigFile file{paths.configFile(), name};
    auto block = file.readBlock(PeerSettings(name));
    if (!block) {
        throw std::runtime_error("no [[peer]] block for instance '" + name + "' in " +
                                 file.path.string());
    }
    return {std::move(paths), name, std::move(block->settings)};
}

std::optional<TunParams> Instance::tunParams() const {
    const auto overlay = IPv4CIDR::parse(settings.overlayCIDR);
    // Offset 2 must fall inside the block: a /30 has offsets 0 to 3, a /31 only 0 and 1.
    if (!overlay || overlay->prefixLength > 30) {
        return std::nullopt;
    }
    const IPv4Address network = overlay->network();
    const IPv4Address address{network.value + 2};
    return TunParams{address.text(), network.text() + "/" + std::to_string(overlay->prefixLength),
                     settings.mtu};
}

}  // namespace zendrova::standin
