/*
 * Reads a whole file in chunks, checking its type on the opened descriptor rather than on the
 * path, so the file checked is the one read.
 */
#include "platform/RegularFile.hpp"

#include "platform/UniqueFd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zendrova {

std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t limit) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Tested before appending, so the result stays within the limit: with limit 10 and 8 bytes
        // held, 2 more are kept, 3 give nothing.
        if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > limit) {
            return std::nullopt;
        }
        if (n == 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace zendrova
