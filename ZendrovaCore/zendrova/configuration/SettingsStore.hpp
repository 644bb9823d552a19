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
    /// The last settings written, as JSON.
    static constexpr std::string_view settingsFile = "PeerSettings.json";
    /// The user's peer order, a JSON array of texts.
    static constexpr std::string_view peerOrderFile = "PeerOrder.json";
    /// The snapshot of the last launch.
    static constexpr std::string_view snapshotFile = "LaunchedSnapshot";
    /// The marker whose presence says the user stopped the instance.
    static constexpr std::string_view stoppedByUserFile = "StoppedByUser";
    /// The directory under the application's that holds one directory per instance.
    static constexpr std::string_view meshesDirectory = "meshes";

    /// The instance's directory, which holds the files.
    std::filesystem::path dir;

    /// `<application data directory>/<bundleID>/meshes/<instance>`; the data directory is
    /// $XDG_DATA_HOME, else ~/.local/share.
    static SettingsStore applicationSupport(std::string_view instance, std::string_view bundleID);

    /// The stored settings, or nothing when the file is missing, unreadable, not a regular file,
    /// too large or not valid settings JSON.
    std::optional<PeerSettings> loadSettings() const;
    /// Stores the settings. Throws when the file was not replaced.
    void saveSettings(const PeerSettings& settings) const;

    /// The stored peer order; empty when there is none or it cannot be read.
    std::vector<std::string> loadPeerOrder() const;
    /// Stores the peer order. Throws when the file was not replaced.
    void savePeerOrder(const std::vector<std::string>& order) const;

    /// The stored snapshot, or nothing when there is none, it cannot be read or it is not UTF-8.
    std::optional<std::string> loadSnapshot() const;
    /// Stores the snapshot. Throws when the file was not replaced.
    void saveSnapshot(std::string_view text) const;
    /// Removes the snapshot; a failure is ignored.
    void clearSnapshot() const;

    /// Whether the stopped-by-user marker exists.
    bool isStoppedByUser() const;
    /// Creates or removes the marker. Throws when that fails; removing an absent marker succeeds.
    void setStoppedByUser(bool flag) const;

    /// Creates the directory (0700) and any missing parents. Throws on failure.
    void ensureDirectory() const;


    /// SHA-256 of the rendered block, as 64 lower-case hexadecimal digits: equal exactly when the
    /// configuration file would hold the same block.
    static std::string fingerprint(const PeerSettings& settings, std::string_view password);

    /// Field-wise equality.
    bool operator==(const SettingsStore&) const = default;
};

}  // namespace zendrova
