/*
 * Reads the login keys out of a parsed block, then judges from them and from the member list in
 * the instance directory whether the block is a legacy one and whether rewriting it must be
 * refused.
 */
#include "zendrova/configuration/PeerLogin.hpp"

#include <system_error>

namespace zendrova {

namespace {

std::string valueOr(const TOML::Values& values, std::string_view key) {
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
}

// With the error code overload a failed lookup does not throw; it counts as no member list.
bool hasMemberList(const std::filesystem::path& instanceDir) {
    std::error_code error;
    return std::filesystem::exists(instanceDir / PeerLogin::memberListFile, error);
}

}  // namespace

PeerLogin PeerLogin::fromValues(const TOML::Values& values) {
    // Binds by position, so the names must follow the order and number of entries in keys.
    const auto& [endpointsKey, passwordKey, meshIDKey, displayNameKey, meshNameKey, meshNameRevKey] = keys;
    PeerLogin login;
    const auto endpoints = values.find(endpointsKey);
    if (endpoints != values.end()) {
        login.rendezvousEndpoints = TOML::stringArray(endpoints->second);
    }
    login.password = valueOr(values, passwordKey);
    login.meshID = valueOr(values, meshIDKey);
    login.displayName = valueOr(values, displayNameKey);
    login.meshName = valueOr(values, meshNameKey);
    // The plain reader: underscores are not digits here.
    login.meshNameRev = TOML::integer<std::uint64_t>(valueOr(values, meshNameRevKey)).value_or(0);
    login.holdsMeshKey = values.contains(meshKeyKey);
    return login;
}

bool PeerLogin::isLegacy(const std::filesystem::path& instanceDir) const {
    return meshID.empty() && !hasMemberList(instanceDir);
}

bool PeerLogin::refusesRewrite(const std::filesystem::path& instanceDir) const {
    if (!meshID.empty()) {
        return false;
    }
    // Without a mesh id, a missing member list refuses, and a present one refuses only beside a
    // mesh key.
    return hasMemberList(instanceDir) ? holdsMeshKey : true;
}

}  // namespace zendrova
