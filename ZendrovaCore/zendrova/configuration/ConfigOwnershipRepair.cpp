#include "zendrova/configuration/ConfigOwnershipRepair.hpp"

#include "zendrova/configuration/MeshPaths.hpp"
#include "zendrova/platform/FileLock.hpp"
#include "zendrova/platform/UniqueFd.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace zendrova {
namespace {

bool ownedByUserOrRoot(const struct stat& status, uid_t uid) {
    return status.st_uid == uid || status.st_uid == 0;
}

bool isSingleLinkRegularFile(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_nlink == 1;
}

bool giveBack(int fd, uid_t uid, gid_t gid) {
    return ::fchown(fd, uid, gid) == 0 && ::fchmod(fd, 0600) == 0;
}

std::optional<std::string> message(std::string_view text) {
    return std::string(text);
}

// The message, followed by the system's reason when that reason lies with the file system rather
// than the user's files (read-only, full, over quota): no repair of the user's can help there, and
// whoever reads the reply should see why.
std::optional<std::string> message(std::string_view text, int error) {
    if (error == EROFS || error == ENOSPC || error == EDQUOT) {
        return std::string(text) + ": " + std::strerror(error);
    }
    return message(text);
}

}  // namespace

std::optional<std::string> ConfigOwnershipRepair::repair(const std::filesystem::path& home, uid_t uid,
                                                         gid_t gid) noexcept try {
    const MeshPaths paths{home};
    const std::string configurationName = paths.configFile().filename().string();
    const std::string lockName = configurationName + std::string(MeshPaths::lockSuffix);
    UniqueFd directory(::open(paths.meshDir().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!directory) {
        return errno == ENOENT ? std::nullopt : message(couldNotOpenDirectory);
    }
    struct stat status {};
    if (::fstat(directory.get(), &status) != 0 || status.st_uid != uid || !S_ISDIR(status.st_mode)) {
        return message(directoryNotOwned);
    }

    UniqueFd lock(::openat(directory.get(), lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock) {
        return message(couldNotOpenLock, errno);
    }
    if (::fstat(lock.get(), &status) != 0 || !isSingleLinkRegularFile(status) || !ownedByUserOrRoot(status, uid)) {
        return message(lockUnsafe);
    }
    if (!giveBack(lock.get(), uid, gid) || ::flock(lock.get(), LOCK_EX) != 0) {
        return message(lockUnsafe, errno);
    }
    const FileLock held(std::move(lock));  // released on every way out

    // O_NONBLOCK: a FIFO planted under the configuration's name must not stall the helper.
    UniqueFd configuration(
        ::openat(directory.get(), configurationName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!configuration) {
        return errno == ENOENT || errno == ELOOP ? std::nullopt : message(couldNotOpenConfiguration);
    }
    if (::fstat(configuration.get(), &status) != 0 || !isSingleLinkRegularFile(status) ||
        !ownedByUserOrRoot(status, uid)) {
        return message(configurationUnsafe);
    }
    if (!giveBack(configuration.get(), uid, gid)) {
        return message(couldNotRestoreOwnership, errno);
    }
    return std::nullopt;
} catch (...) {
    // Only building the paths can throw (allocation); nothing was touched yet.
    return message(couldNotOpenDirectory);
}

}  // namespace zendrova
