/*
 * Builds file locations by joining fixed names onto `home`. The methods nest: the configuration
 * file and the roots lie under meshDir(), peerDir() under peerRoot(), and an instance's files
 * under peerDir(), so changing one level moves everything below it.
 */
#include "zendrova/configuration/MeshPaths.hpp"

namespace zendrova {

namespace {

constexpr std::string_view meshDirName = ".zendrova";
constexpr std::string_view configFileName = "config.toml";
constexpr std::string_view peerRootName = "peer";
constexpr std::string_view coopRootName = "coop";
constexpr std::string_view jailRootName = "peers";
// This name and "state.db" are also spelled out in the lists of InstanceStatePurge; change them
// together, or a purge misses the files.
constexpr std::string_view identityFileName = "identity.key";
constexpr std::string_view stateDBName = "state.db";
constexpr std::string_view instanceLockName = "instance.lock";
constexpr std::string_view controlSocketName = "control.sock";

}  // namespace

std::filesystem::path MeshPaths::meshDir() const { return home / meshDirName; }
std::filesystem::path MeshPaths::configFile() const { return meshDir() / configFileName; }
std::filesystem::path MeshPaths::peerRoot() const { return meshDir() / peerRootName; }
std::filesystem::path MeshPaths::coopRoot() const { return meshDir() / coopRootName; }
std::filesystem::path MeshPaths::jailRoot() const { return meshDir() / jailRootName; }

// Path joining gives an instance name meaning: an absolute one replaces the whole root and ".."
// steps out of it, so the name needs to have passed validateInstanceName beforehand.
std::filesystem::path MeshPaths::peerDir(std::string_view instance) const { return peerRoot() / instance; }
std::filesystem::path MeshPaths::identityFile(std::string_view instance) const {
    return peerDir(instance) / identityFileName;
}
std::filesystem::path MeshPaths::stateDB(std::string_view instance) const { return peerDir(instance) / stateDBName; }
std::filesystem::path MeshPaths::instanceLock(std::string_view instance) const {
    return peerDir(instance) / instanceLockName;
}
std::filesystem::path MeshPaths::controlSocket(std::string_view instance) const {
    return peerDir(instance) / controlSocketName;
}

}  // namespace zendrova
