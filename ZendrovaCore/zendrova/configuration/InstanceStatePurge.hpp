#pragma once

#include <filesystem>

namespace zendrova {

/// Deletes a peer instance's durable daemon state. Callers hold the instance lock, so no daemon of
/// the instance runs meanwhile. Never fails: files that cannot be removed are left.
struct InstanceStatePurge {
    /// The files that hold the instance's keys.
    static constexpr const char* identityFiles[] = {"identity.key", "noise_static.key"};
    /// The files of the instance's stored state and member list.
    static constexpr const char* stateFiles[] = {"state.db", "state.db-wal", "state.db-shm", "state.db-journal",
                                                 "members.bin"};
    /// Set-aside copies of a damaged member list.
    static constexpr const char* corruptMemberListPrefix = "members.bin.corrupt-";
    /// Leftovers of an interrupted member-list write: prefix, random part, suffix.
    static constexpr const char* memberListTemporaryPrefix = ".members.bin.";
    static constexpr const char* memberListTemporarySuffix = ".tmp";  ///< ends those leftovers


    /// Removes the identity files.
    static void purgeIdentity(const std::filesystem::path& instanceDir);
    /// Removes the identity files, the state files and the member-list leftovers; the lock, the
    /// control socket, other files and the directory itself stay.
    static void purgeAll(const std::filesystem::path& instanceDir);
};

}  // namespace zendrova
