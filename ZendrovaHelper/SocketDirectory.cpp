/*
 * Turns a socket path into a listening descriptor: listen pins the parent directory with one
 * descriptor, problem judges the status read through it, and the socket is created through it too,
 * so renaming the directory midway cannot swap in an unchecked one.
 */
#include "SocketDirectory.hpp"

#include "zendrova/platform/SeqpacketSocket.hpp"

#include <fcntl.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace zendrova {

std::optional<std::string> SocketDirectory::problem(const std::filesystem::path& directory, const struct stat& status) {
    const std::string advice = "; use a directory that only root can write, such as /run/zendrova";
    if (!S_ISDIR(status.st_mode)) {
        return "the socket directory " + directory.string() + " is not a directory";
    }
    if (status.st_uid != 0) {
        return "the socket directory " + directory.string() + " is not owned by root" + advice;
    }
    // Either write bit refuses: 0775 and 0757 fail, 0755 passes, and the sticky bit of 1777 makes
    // no difference.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "the socket directory " + directory.string() + " is writable by group or others" + advice;
    }
    return std::nullopt;
}

UniqueFd SocketDirectory::listen(const std::filesystem::path& socketPath, mode_t mode) {
    // A bare file name has an empty parent path; made absolute first, its parent is the working
    // directory.
    const auto absolute = std::filesystem::absolute(socketPath);
    const auto directoryPath = absolute.parent_path();
    // With O_DIRECTORY a non-directory already fails here with ENOTDIR, before problem sees it.
    const UniqueFd directory(::open(directoryPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (!directory || ::fstat(directory.get(), &status) != 0) {
        throw std::system_error(errno, std::generic_category(), "socket directory " + directoryPath.string());
    }
    if (auto reason = problem(directoryPath, status)) {
        throw std::runtime_error(*reason);
    }
    return Seqpacket::listenIn(directory.get(), absolute.filename().string(), mode);
}

}  // namespace zendrova
