#pragma once

#include "zendrova/platform/UniqueFd.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

namespace zendrova {

// The directory the helper's own socket lives in. Whoever may write it may rename things over
// the socket, so root serves a socket only in a directory that root alone can change.
struct SocketDirectory {
    // Why the directory with this status must not hold the helper's socket; nothing when it is
    // owned by root and writable by neither group nor others.
    static std::optional<std::string> problem(const std::filesystem::path& directory, const struct stat& status);

    // Opens the socket's directory, checks it, and listens in that very directory (not by name).
    // Throws std::runtime_error naming the problem, std::system_error when a call fails.
    static UniqueFd listen(const std::filesystem::path& socketPath, mode_t mode);
};

}  // namespace zendrova
