#include "platform/RegularFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zendrova {

RegularFileOpening openRegularFile(const std::filesystem::path& path) {
    RegularFileOpening opening;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        opening.error = errno;
        return opening;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        opening.error = errno;
        return opening;
    }
    if (S_ISREG(info.st_mode)) {
        opening.fd = std::move(fd);
    }
    return opening;
}

std::string readToEnd(int fd, const std::filesystem::path& path) {
    std::string text;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        text.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "read " + path.string());
        }
        if (n == 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace zendrova
