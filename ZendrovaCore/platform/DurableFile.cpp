#include "platform/DurableFile.hpp"

#include "common/UUID.hpp"
#include "platform/PathNames.hpp"
#include "platform/RegularFile.hpp"
#include "platform/SystemError.hpp"
#include "platform/UniqueFd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace zendrova {

namespace {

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

}  // namespace

std::filesystem::path durableTemporaryPath(const std::filesystem::path& target) {
    return target.parent_path() / ("." + target.filename().string() + "." + UUID::random().text() + ".tmp");
}

void replaceFileDurably(const std::filesystem::path& target, std::string_view bytes, mode_t mode) {
    refuseNulByte(target, "replace " + target.string());
    TemporaryFileGuard temporary{durableTemporaryPath(target)};
    {
        UniqueFd fd(::open(temporary.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) {
            temporary.committed = true;  // nothing was created
            throwErrno(errno, "create " + temporary.path.string());
        }
        writeAll(fd.get(), bytes, temporary.path);
        if (::fchmod(fd.get(), mode) != 0) {
            throwErrno(errno, "chmod " + temporary.path.string());
        }
        // The data must be on disk before the rename makes it the file's contents.
        if (::fsync(fd.get()) != 0) {
            throwErrno(errno, "fsync " + temporary.path.string());
        }
    }
    if (::rename(temporary.path.c_str(), target.c_str()) != 0) {
        throwErrno(errno, "rename " + temporary.path.string() + " to " + target.string());
    }
    temporary.committed = true;  // the renamed inode keeps the mode set above
    // The rename is durable only once the directory entry is flushed, but from here on the new
    // contents are in place and every reader sees them: a directory that cannot be opened or
    // flushed (one the caller may write but not read, a file system without directory fsync) must
    // not turn a replacement that happened into a reported failure, so this step is best effort.
    const auto directory = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    if (const UniqueFd dirFd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dirFd) {
        ::fsync(dirFd.get());
    }
}

}  // namespace zendrova
