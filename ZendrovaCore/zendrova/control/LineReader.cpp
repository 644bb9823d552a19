/*
 * Hands out one line per call, first from bytes already buffered, otherwise by reading until a
 * newline arrives. Bytes behind that newline stay in the buffer for the next call, so one reader
 * has to serve the connection throughout.
 */
#include "zendrova/control/LineReader.hpp"

#include "zendrova/common/UTF8.hpp"
#include "zendrova/control/ControlError.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace zendrova {

namespace {

constexpr std::string_view responseTooLargePrefix = "response exceeds ";
constexpr std::string_view responseTooLargeSuffix = " bytes";
constexpr std::string_view readFailurePrefix = "read: ";

// Takes the first line out of the buffer, when it holds a whole one.
bool takeLine(std::string& buffer, std::size_t searchFrom, std::string& line) {
    const auto newline = buffer.find('\n', searchFrom);
    if (newline == std::string::npos) {
        return false;
    }
    // The line must be taken before the erase, which shifts the bytes this view points at.
    line = utf8::repaired(std::string_view(buffer).substr(0, newline));
    buffer.erase(0, newline + 1);
    return true;
}

}  // namespace

std::string LineReader::readLine() {
    std::string line;
    // An earlier read may have brought several lines; without this look the call could wait for
    // data it already holds.
    if (takeLine(buffer, 0, line)) {
        return line;
    }
    std::array<char, readChunkBytes> chunk{};
    for (;;) {
        const ssize_t n = ::read(descriptor, chunk.data(), chunk.size());
        if (n == 0) {
            throw ControlError::connectionClosed();
        }
        if (n < 0) {
            // Saved at once, as later calls may overwrite errno.
            const int error = errno;
            if (error == EINTR) {
                continue;
            }
            if (error == EAGAIN || error == EWOULDBLOCK) {
                throw ControlError::timedOut();
            }
            throw ControlError::transport(std::string(readFailurePrefix) + std::strerror(error));
        }
        totalRead += n;
        // The limit itself is allowed: 64 full reads of 4096 bytes reach 262144 and pass, and one
        // byte more raises, even if it completes a line.
        if (totalRead > maxControlBytes) {
            throw ControlError::transport(std::string(responseTooLargePrefix) + std::to_string(maxControlBytes) +
                                          std::string(responseTooLargeSuffix));
        }
        // Only the new bytes can hold the first newline: the old ones were searched already.
        const std::size_t searchFrom = buffer.size();
        buffer.append(chunk.data(), static_cast<std::size_t>(n));
        if (takeLine(buffer, searchFrom, line)) {
            return line;
        }
    }
}

}  // namespace zendrova
