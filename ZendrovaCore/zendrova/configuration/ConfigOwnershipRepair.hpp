#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zendrova {

/// Gives a user's mesh configuration (".zendrova/config.toml" and its lock) back to that user.
/// Runs as root on a directory the user controls, so it works on open descriptors only and never
/// follows a symbolic link.
struct ConfigOwnershipRepair {
    /// The configuration directory could not be opened.
    static constexpr std::string_view couldNotOpenDirectory = "could not open the mesh configuration directory";
    /// The configuration directory is not a directory owned by the user.
    static constexpr std::string_view directoryNotOwned =
        "the mesh configuration directory is not owned by the current user";
    /// The configuration lock could not be opened.
    static constexpr std::string_view couldNotOpenLock = "could not open the mesh configuration lock";
    /// The lock is not a single-link regular file of the user or root, or cannot be given back
    /// and locked.
    static constexpr std::string_view lockUnsafe = "the mesh configuration lock is unsafe";
    /// The configuration file could not be opened.
    static constexpr std::string_view couldNotOpenConfiguration = "could not open the mesh configuration";
    /// Giving the configuration file back to the user failed.
    static constexpr std::string_view couldNotRestoreOwnership = "could not restore mesh configuration ownership";
    /// The configuration file is not a single-link regular file of the user or root.

    static constexpr std::string_view configurationUnsafe = "the mesh configuration is not a safe regular file";

    /// Nothing on success (including nothing to repair), else one of the messages above; when a
    /// change failed because the file system is read-only, full or over quota, followed by ": " and
    /// the system's text for that (such as "Read-only file system").
    /// Blocks while another writer of the user holds the configuration lock. Never throws.
    static std::optional<std::string> repair(const std::filesystem::path& home, uid_t uid, gid_t gid) noexcept;
};

}  // namespace zendrova
