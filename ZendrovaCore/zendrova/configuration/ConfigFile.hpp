#pragma once

#include "zendrova/configuration/MeshPaths.hpp"
#include "zendrova/configuration/PeerLogin.hpp"
#include "zendrova/configuration/PeerSettings.hpp"
#include "zendrova/platform/FileLock.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zendrova {

struct DesktopHostSettings;

/// What a configuration write expects of the instance's block.
enum class ConfigMembershipIntent : std::uint8_t {
    any,       ///< a plain settings edit
    create,    ///< a new instance: its block must not exist, and no daemon of the name may run
    existing,  ///< an edit of an existing instance: its block must exist
};

/// What a write stored, with the fingerprint the application compares later.
struct ConfigWriteReceipt {
    PeerSettings settings;  ///< with the normalised endpoint list
    std::string password;  ///< the password stored in the block
    std::string fingerprint;  ///< SettingsStore::fingerprint of the stored settings and password
    /// Field-wise equality.
    bool operator==(const ConfigWriteReceipt&) const = default;
};

/// The mesh configuration file, bound to one peer instance. Every access goes through here: the
/// text is read and rewritten as text, one instance's block at a time, under the advisory
/// configuration lock and, where a daemon must not run meanwhile, the instance lock before it.
/// Holds no state between calls.
/// Values may be used from any number of threads and processes at once: the file locks, taken
/// on descriptors of each call's own, order the writes.
///
/// Create, then let the daemon run, then edit: a block without a mesh_id may be rewritten only once
/// its daemon has written the instance's member list ("members.bin"), so an edit right after a
/// create fails with ConfigFileError::noMemberList.
struct ConfigFile {
    /// Instance directories live in "peer" beside the configuration file.
    static constexpr std::string_view instanceRootName = "peer";
    /// The instance lock's name inside the instance directory.
    static constexpr std::string_view instanceLockName = "instance.lock";
    /// The mode of the file and its lock.
    static constexpr mode_t fileMode = 0600;
    /// The mode of the directories writers create.
    static constexpr mode_t directoryMode = 0700;

    /// An instance's block as read: the daemon's login and the application's settings.
    struct Block {
        PeerLogin login;  ///< what the daemon keeps there (mesh id, member-list rules)
        PeerSettings settings;  ///< the settings the application edits
        /// Field-wise equality.
        bool operator==(const Block&) const = default;
    };

    /// Where the configuration file is (usually MeshPaths::configFile()).
    std::filesystem::path path;
    /// The peer instance whose block this object reads and writes.
    std::string instance = std::string(MeshPaths::defaultInstance);

    /// The configuration file's location under its former name.
    [[deprecated("use the data member path")]] const std::filesystem::path& url() const { return path; }
    /// The configuration file's location under its former name, for assignment.
    [[deprecated("use the data member path")]] std::filesystem::path& url() { return path; }

    /// The configuration lock beside the file.
    std::filesystem::path lockFile() const;
    /// The instance's state directory: "peer/<instance>" beside the file.
    std::filesystem::path instanceDirectory() const;
    /// The lock a running daemon of the instance holds.
    std::filesystem::path instanceLockFile() const;

    /// The whole text; "" when the file does not exist. Throws std::system_error otherwise, also
    /// for text that is not UTF-8.
    std::string read() const;

    /// The instance names of every [[peer]] block in document order, duplicates kept.
    static std::vector<std::string> peerInstances(std::string_view text);
    /// peerInstances of the file at `configFile`; none when it does not exist.
    static std::vector<std::string> peerInstancesAt(const std::filesystem::path& configFile);

    /// The login of the instance's first block; nothing when there is none.
    std::optional<PeerLogin> readPeerBlock() const;
    /// The login and the settings of the instance's block; `base` gives the instance name.
    std::optional<Block> readBlock(const PeerSettings& base) const;

    /// True when the configuration file or its lock is a regular file that is not ours or not 0600.
    bool needsOwnershipRepair() const;
    /// True when a daemon holds the instance lock. Throws ConfigFileError.
    bool instanceOwnerIsBusy() const;

    /// The write transaction: replaces the instance's block, keeping every foreign section and entry.
    ConfigWriteReceipt writeWithReceipt(const PeerSettings& settings, const std::optional<std::string>& password,
                                        const std::optional<std::vector<std::string>>& rendezvousEdit,
                                        ConfigMembershipIntent membershipIntent) const;
    /// writeWithReceipt, keeping only the stored settings.
    PeerSettings write(const PeerSettings& settings, const std::optional<std::string>& password,
                       const std::optional<std::vector<std::string>>& rendezvousEdit,
                       ConfigMembershipIntent membershipIntent) const;
    /// write as a plain settings edit: no rendezvous edit, ConfigMembershipIntent::any.
    PeerSettings write(const PeerSettings& settings, const std::optional<std::string>& password) const;

    /// Purges the instance's state when the file has no block of it and no daemon runs it; true
    /// when it did. Throws instanceBusy while a daemon runs it.
    bool purgeIfUnconfigured() const;
    /// Removes the instance's identity under the instance lock, waiting up to `ownerWaitTimeout` seconds for a running daemon.
    void purgeIdentity(double ownerWaitTimeout) const;
    /// Removes the instance: drops its blocks from the file and purges its state, under the instance lock, waiting up to `ownerWaitTimeout` seconds for a running daemon.
    void writeRemoving(double ownerWaitTimeout) const;

    /// The host's desktop option. Reading takes no lock (a missing file reads as no option);
    /// writing creates the directory, takes the configuration lock and replaces the file only
    /// when the stored option differs. Throw file-system errors and ConfigFileError::lockFailed.
    static DesktopHostSettings readDesktopHost(const std::filesystem::path& configFile);
    /// Stores the host's desktop option (see readDesktopHost).
    static void writeDesktopHost(const DesktopHostSettings& settings, const std::filesystem::path& configFile);

    /// Creates the configuration file's directory (0700, with parents) as writers do first.
    void createDirectory() const;

    /// Runs `body` under the configuration lock (blocking). Throws ConfigFileError::lockFailed.
    template <typename Body>
    decltype(auto) withConfigLock(Body&& body) const {
        const FileLock lock = lockConfiguration();
        return body();
    }
    /// Runs `body` under the instance lock, polling every 0.05 s for at most `timeout` seconds
    /// (0 or less: one try; infinity: until granted). Throws invalidInstance, instanceBusy or
    /// lockFailed, and std::invalid_argument for a NaN timeout. Take it before the configuration
    /// lock, never after.
    template <typename Body>
    decltype(auto) withInstanceLock(double timeout, Body&& body) const {
        const FileLock lock = lockInstance(timeout);
        return body();
    }

    /// Field-wise equality.
    bool operator==(const ConfigFile&) const = default;

private:
    FileLock lockConfiguration() const;
    FileLock lockInstance(double timeout) const;
    ConfigWriteReceipt writeLocked(const PeerSettings& settings, const std::optional<std::string>& password,
                                   const std::optional<std::vector<std::string>>& rendezvousEdit,
                                   ConfigMembershipIntent membershipIntent) const;
};

}  // namespace zendrova
