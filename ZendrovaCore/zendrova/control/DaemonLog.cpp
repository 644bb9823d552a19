#include "zendrova/control/DaemonLog.hpp"

#include "zendrova/common/UnicodeText.hpp"
#include "zendrova/common/UTF8.hpp"
#include "zendrova/platform/PathNames.hpp"
#include "zendrova/platform/RegularFile.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace zendrova {

namespace fs = std::filesystem;

namespace {

constexpr mode_t logMode = 0600;
constexpr std::size_t readChunk = 64 * 1024;

bool somethingAt(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }

[[noreturn]] void raise(const char* what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::system_category()));
}

// Reads until end of file or `limit` bytes; nothing on a read error.
std::optional<std::string> readUpTo(int descriptor, std::uint64_t limit) {
    std::string bytes;
    while (bytes.size() < limit) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(readChunk, limit - bytes.size()));
        const auto had = bytes.size();
        bytes.resize(had + want);
        const auto got = ::read(descriptor, bytes.data() + had, want);
        if (got < 0 && errno == EINTR) {
            bytes.resize(had);
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        bytes.resize(had + static_cast<std::size_t>(got));
        if (got == 0) {
            break;
        }
    }
    return bytes;
}

}  // namespace

fs::path DaemonLog::rotatedLocation(const fs::path& at) {
    auto rotated = at;
    rotated += ".1";
    return rotated;
}

UniqueFd DaemonLog::openRotating(const fs::path& at) {
    refuseNulByte(at, "could not create the daemon log");
    if (const auto directory = at.parent_path(); !directory.empty()) {
        fs::create_directories(directory);
    }
    if (somethingAt(at)) {
        // One rename replaces the previous run's log: there is no moment with the older log gone
        // and this one not yet moved.
        fs::rename(at, rotatedLocation(at));
    }
    // Exclusive: the name was just emptied, and whatever appeared there meanwhile is not ours to
    // truncate.
    UniqueFd log(::open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, logMode));
    if (!log) {
        raise("could not create the daemon log", at);
    }
    // The umask may have taken bits away; the log is the owner's alone either way. A log that
    // cannot be made so is taken away again, so a failure never leaves a new log in place.
    if (::fchmod(log.get(), logMode) != 0) {
        const int error = errno;
        ::unlink(at.c_str());
        errno = error;
        raise("could not set the daemon log's permissions", at);
    }
    return log;
}

std::string DaemonLog::tail(const fs::path& at, std::int64_t maxBytes) {
    if (maxBytes <= 0) {
        return {};
    }
    // Only a regular file, opened without blocking: a FIFO or a device planted at the location
    // cannot stall the caller or feed it without end.
    const auto opening = openRegularFile(at);
    const UniqueFd& file = opening.fd;
    if (!file) {
        return {};
    }
    const off_t length = ::lseek(file.get(), 0, SEEK_END);
    if (length < 0) {
        return {};
    }
    const off_t start = length > maxBytes ? static_cast<off_t>(length - maxBytes) : 0;
    if (::lseek(file.get(), start, SEEK_SET) < 0) {
        return {};
    }
    const auto bytes = readUpTo(file.get(), static_cast<std::uint64_t>(maxBytes));
    if (!bytes) {
        return {};
    }
    const auto text = utf8::repaired(*bytes);
    return std::string(unicode::trimmedWhiteSpace(text));
}

}  // namespace zendrova
