/*
 * Opens, reads, writes and stats files through raw system calls, retrying reads, writes and lstat
 * calls that a signal interrupts. openRegularFile reports failure in its result, whereas
 * readToEnd, writeAll and statWithoutFollowing throw; readRegularFile joins the first two and
 * turns the system errors of both into an empty optional.
 */
#include "zendrova/platform/RegularFile.hpp"

#include "zendrova/platform/PathNames.hpp"
#include "zendrova/platform/SystemError.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zendrova {

RegularFileOpening openRegularFile(const std::filesystem::path& path) {
    RegularFileOpening opening;
    if (holdsNulByte(path)) {
        opening.error = EINVAL;
        return opening;
    }
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        opening.error = errno;
        return opening;
    }
    struct stat info {};
    // Asking the descriptor rather than the path judges the very file that was opened, even if the
    // path has been replaced since.
    if (::fstat(fd.get(), &info) != 0) {
        opening.error = errno;
        return opening;
    }
    // Anything else leaves error at 0 and is closed as fd goes out of scope; notRegular recognises
    // that pair.
    if (S_ISREG(info.st_mode)) {
        opening.fd = std::move(fd);
    }
    return opening;
}

std::string readToEnd(int fd, const std::filesystem::path& path, std::size_t limit) {
    std::string text;
    struct stat info {};
    // The size is only a hint for reserving: the file may grow or report 0, so the loop below
    // decides where it ends.
    if (::fstat(fd, &info) == 0 && info.st_size > 0 && static_cast<std::size_t>(info.st_size) <= limit) {
        text.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno(errno, "read " + path.string());
        }
        if (n == 0) {
            return text;
        }
        // text never exceeds limit, so the subtraction cannot wrap, while a sum could with the
        // default limit. With limit 100000 and 65536 bytes held, 34464 still fit, so a read of
        // 40000 throws.
        if (static_cast<std::size_t>(n) > limit - text.size()) {
            throwErrno(EFBIG, "read " + path.string());
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t limit) {
    const auto opening = openRegularFile(path);
    if (!opening.fd) {
        return std::nullopt;
    }
    try {
        return readToEnd(opening.fd.get(), path, limit);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

std::optional<struct stat> statWithoutFollowing(const std::filesystem::path& path) {
    refuseNulByte(path, "stat " + path.string());
    struct stat info {};
    for (;;) {
        if (::lstat(path.c_str(), &info) == 0) {
            return info;
        }
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        if (errno != EINTR) {
            throwErrno(errno, "stat " + path.string());
        }
    }
}

void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno(errno, "write " + path.string());
        }
        if (n == 0) {
            // Nothing taken and no error given: asking again could go on for ever.
            throwErrno(EIO, "write " + path.string());
        }
        // If 3 of 10 bytes were taken, the next write starts at the fourth with 7 left.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace zendrova
