// Internal to the library: not installed.
#pragma once

#include "zendrova/platform/UniqueFd.hpp"

#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace zendrova {

// A file opened by path to be read, where others may have put something else at the path. The
// open never blocks (a FIFO or a device there cannot stall a caller who may hold a lock), the
// descriptor is close-on-exec, and only a regular file is kept; a symbolic link is followed, as
// the user may have set one up on purpose.
struct RegularFileOpening {
    UniqueFd fd;     // open exactly when the path names a regular file
    int error = 0;   // the errno of the failed open or fstat; 0 when it opened or is not regular

    bool notRegular() const { return !fd && error == 0; }
};

RegularFileOpening openRegularFile(const std::filesystem::path& path);

// Everything from the descriptor's position to the end; throws std::system_error naming `path`,
// with EFBIG once more than `limit` bytes have come.
std::string readToEnd(int fd, const std::filesystem::path& path,
                      std::size_t limit = std::numeric_limits<std::size_t>::max());

// The bytes of the regular file at `path`, or nothing when it is missing, cannot be opened, is
// anything but a regular file, holds more than `limit` bytes or fails to read.
std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t limit);

// What lstat says of `path`, or nothing when no such name exists (ENOENT, or ENOTDIR for a file
// where a directory of the path should be). Any other failure (EIO, EACCES, a NUL byte in the
// path) is thrown as std::system_error naming `path`: it says nothing about whether the file is
// there.
std::optional<struct stat> statWithoutFollowing(const std::filesystem::path& path);

// Writes all of `bytes`, going on after short writes and interruptions; throws std::system_error
// naming `path`.
void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path);

}  // namespace zendrova
