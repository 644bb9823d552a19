#include "zendrova/platform/DurableFile.hpp"

#include "zendrova/common/UUID.hpp"
#include "zendrova/platform/DirectoryStream.hpp"
#include "zendrova/platform/PathNames.hpp"
#include "zendrova/platform/RegularFile.hpp"
#include "zendrova/platform/SystemError.hpp"
#include "zendrova/platform/UniqueFd.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace zendrova {

namespace {

constexpr int linkLimit = 40;  // as the kernel's own limit for one path
constexpr std::string_view temporarySuffix = ".tmp";

// Removes the temporary file unless the replacement went through.
struct TemporaryFileGuard {
    std::filesystem::path path;
    bool committed = false;
    ~TemporaryFileGuard() {
        if (!committed) {
            ::unlink(path.c_str());
        }
    }
};

std::string readLink(const std::filesystem::path& link, off_t sizeHint) {
    std::string text(static_cast<std::size_t>(sizeHint > 0 ? sizeHint : 255) + 1, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throwErrno(errno, "read the link " + link.string());
        }
        if (static_cast<std::size_t>(n) < text.size()) {
            text.resize(static_cast<std::size_t>(n));
            return text;
        }
        text.resize(text.size() * 2);  // the link changed meanwhile: read it again, whole
    }
}

template <typename Call>
int retryingInterrupted(Call call) {
    int result;
    do {
        result = call();
    } while (result != 0 && errno == EINTR);
    return result;
}

// Best effort: the rename has happened and every reader sees it; only its survival of a power cut
// waits for this, and a directory that cannot be opened or flushed (one the caller may write but
// not read, a file system without directory flushes) must not turn it into a reported failure.
void syncDirectoryOf(const std::filesystem::path& file) {
    const auto directory = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    if (const UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); fd) {
        ::fsync(fd.get());
    }
}

}  // namespace

ReplacementTarget replacementTarget(const std::filesystem::path& path) {
    refuseNulByte(path, "resolve " + path.string());
    ReplacementTarget target{path, false};
    for (int hops = 0;; ++hops) {
        const auto info = statWithoutFollowing(target.file);
        if (!info || S_ISREG(info->st_mode)) {
            return target;
        }
        if (!S_ISLNK(info->st_mode)) {
            throwErrno(EINVAL, target.file.string() + " is not a regular file");
        }
        if (hops == linkLimit) {
            throwErrno(ELOOP, "resolve " + path.string());
        }
        const std::filesystem::path text = readLink(target.file, info->st_size);
        target.file = (target.file.parent_path() / text).lexically_normal();
        target.throughLink = true;
    }
}

std::filesystem::path durableTemporaryPath(const std::filesystem::path& target) {
    return target.parent_path() /
           ("." + target.filename().string() + "." + UUID::random().text() + std::string(temporarySuffix));
}

bool isDurableTemporaryName(std::string_view name, std::string_view targetName) {
    if (!name.starts_with('.') || !name.ends_with(temporarySuffix)) {
        return false;
    }
    name.remove_prefix(1);
    name.remove_suffix(temporarySuffix.size());
    if (!name.starts_with(targetName) || name.size() <= targetName.size() || name[targetName.size()] != '.') {
        return false;
    }
    const auto random = name.substr(targetName.size() + 1);
    const auto parsed = UUID::parse(random);
    return parsed && parsed->text() == random;  // only the upper-case form it writes
}

void removeLeftoverTemporaries(const std::filesystem::path& target) {
    const auto directoryPath = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    const DirectoryStream directory(::opendir(directoryPath.c_str()));
    if (!directory) {
        return;
    }
    const auto targetName = target.filename().string();
    const int directoryFd = ::dirfd(directory.get());
    while (const dirent* entry = ::readdir(directory.get())) {
        if (!isDurableTemporaryName(entry->d_name, targetName)) {
            continue;
        }
        const UniqueFd leftover(
            ::openat(directoryFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        // A writer still at work holds the lock; one that died released it with its descriptors.
        if (leftover && ::flock(leftover.get(), LOCK_EX | LOCK_NB) == 0) {
            ::unlinkat(directoryFd, entry->d_name, 0);
        }
    }
}

void replaceFileDurably(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    refuseNulByte(path, "replace " + path.string());
    const auto target = replacementTarget(path).file;
    removeLeftoverTemporaries(target);
    TemporaryFileGuard temporary{durableTemporaryPath(target)};
    UniqueFd fd;
    do {
        fd.reset(::open(temporary.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    } while (!fd && errno == EINTR);
    if (!fd) {
        temporary.committed = true;  // nothing was created
        throwErrno(errno, "create " + temporary.path.string());
    }
    // Marks the file as in use until the rename, so no other writer's clean-up takes it (a second
    // descriptor of the same open file keeps the lock while the first one is closed and checked).
    // Without it a clean-up could only make this write fail, never lose anything.
    ::flock(fd.get(), LOCK_EX | LOCK_NB);
    const UniqueFd inUse(::dup(fd.get()));
    writeAll(fd.get(), bytes, temporary.path);
    // The umask may have taken bits away.
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        throwErrno(errno, "stat " + temporary.path.string());
    }
    if ((info.st_mode & 07777) != mode && ::fchmod(fd.get(), mode) != 0) {
        throwErrno(errno, "chmod " + temporary.path.string());
    }
    // The data must be on disk before the rename makes it the file's contents.
    if (retryingInterrupted([&] { return ::fsync(fd.get()); }) != 0) {
        throwErrno(errno, "fsync " + temporary.path.string());
    }
    // A failing close may be the last word of a network file system on the data; after it the
    // descriptor is gone either way, and EINTR says only that the close was interrupted.
    if (::close(fd.release()) != 0 && errno != EINTR) {
        throwErrno(errno, "close " + temporary.path.string());
    }
    if (retryingInterrupted([&] { return ::rename(temporary.path.c_str(), target.c_str()); }) != 0) {
        throwErrno(errno, "rename " + temporary.path.string() + " to " + target.string());
    }
    temporary.committed = true;  // the renamed inode keeps the mode set above
    syncDirectoryOf(target);
}

}  // namespace zendrova
