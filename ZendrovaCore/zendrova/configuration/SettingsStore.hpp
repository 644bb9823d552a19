#pragma once

#include "zendrova/configuration/PeerSettings.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zendrova {

/// The application's own per-instance files: the last settings it wrote, the user's peer order, a
/// snapshot of the last launch and the stopped-by-user marker. Saving creates the directory 0700
/// and replaces each file whole (0600, through a symbolic link to the file it names), so a failure
/// or a crash at any point leaves the old contents or the new ones.
/// Holds only the directory: calls from several threads at once each see a file's old or new
/// contents, and of two saves of one file the later rename wins.
struct SettingsStore {
    static constexpr std::string_view settingsFile = "PeerSettings.json";
    static constexpr std::string_view peerOrderFile = "PeerOrder.json";
    static constexpr std::string_view snapshotFile = "LaunchedSnapshot";
    static constexpr std::string_view stoppedByUserFile = "StoppedByUser";
    static constexpr std::string_view meshesDirectory = "meshes";

    std::filesystem::path dir;

    /// <application data directory>/<bundleID>/meshes/<instance>; the data directory is
    /// $XDG_DATA_HOME, else ~/.local/share.
    static SettingsStore applicationSupport(std::string_view instance, std::string_view bundleID);

    std::optional<PeerSettings> loadSettings() const;
    void saveSettings(const PeerSettings& settings) const;

    std::vector<std::string> loadPeerOrder() const;
    void savePeerOrder(const std::vector<std::string>& order) const;

    std::optional<std::string> loadSnapshot() const;
    void saveSnapshot(std::string_view text) const;
    void clearSnapshot() const;

    bool isStoppedByUser() const;
    void setStoppedByUser(bool flag) const;

    void ensureDirectory() const;

    /// SHA-256 of the rendered block, as 64 lower-case hexadecimal digits: equal exactly when the
    /// configuration file would hold the same block.
    static std::string fingerprint(const PeerSettings& settings, std::string_view password);

    /// Field-wise equality.
    bool operator==(const SettingsStore&) const = default;
};

}  // namespace zendrova
