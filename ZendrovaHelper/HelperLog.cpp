/*
 * Words the helper's log messages and writes finished lines to standard error. The functions that
 * word an event only return a string, so the service can hand it straight to write or to its
 * coalescing log, which ends in the same write. Failures take the error number as an argument and
 * spell it out with strerror. A client's program path passes through quoted before it enters a
 * line.
 */
#include "HelperLog.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zendrova {

std::string HelperLog::listening(std::string_view serviceName) {
    return "listening on " + std::string(serviceName);
}

std::string HelperLog::refusingUid(uid_t uid) {
    return "refusing uid " + std::to_string(uid) + ": not an administrator";
}

std::string HelperLog::tooManyConnections(uid_t uid, std::size_t limit) {
    return "refusing uid " + std::to_string(uid) + ": too many connections (at most " + std::to_string(limit) +
           " at once)";
}

std::string HelperLog::outOfResources(std::string_view what, int error) {
    return "refusing a connection: out of resources (" + std::string(what) + ": " + std::strerror(error) + ")";
}

std::string HelperLog::waitingToAccept(int error) {
    return "waiting to accept connections: out of resources (" + std::string(std::strerror(error)) + ")";
}

std::string HelperLog::refusingEveryConnection(std::string_view why) {
    return "refusing every connection: " + std::string(why);
}

std::string HelperLog::notApplicationProgram(uid_t uid, std::string_view program) {
    return "refusing uid " + std::to_string(uid) + ": " + quoted(program) + " is not the application's program";
}

namespace {

std::string openTunFailure(const std::string& what, int error) {
    return "openTun: could not " + what + ": " + std::strerror(error);
}

}  // namespace

std::string HelperLog::tunNotCreated(int error) {
    return openTunFailure("create a TUN device", error);
}

std::string HelperLog::tunAddressNotAssigned(std::string_view device, std::string_view address, int error) {
    return openTunFailure("give " + std::string(device) + " the address " + std::string(address), error);
}

std::string HelperLog::tunLinkNotSet(std::string_view device, unsigned mtu, int error) {
    return openTunFailure("set " + std::string(device) + "'s MTU to " + std::to_string(mtu) + " and bring it up",
                          error);
}

std::string HelperLog::tunNotRouted(std::string_view network, std::string_view device, int error) {
    return openTunFailure("route " + std::string(network) + " through " + std::string(device), error);
}

std::string HelperLog::quoted(std::string_view text) {
    static constexpr std::string_view cutMark = "...";
    static constexpr char digits[] = "0123456789abcdef";
    std::string result;
    for (const char c : text) {
        // Strictly greater, so a result of exactly 256 characters goes on to the next byte, if
        // there is one, and only then counts as too long. The result never passes 260.
        if (result.size() > quotedTextLimit) {
            break;  // already too long: the rest is cut anyway
        }
        // Where char is signed, a byte from 0x80 up would be negative and index before the start
        // of digits.
        const auto byte = static_cast<unsigned char>(c);
        // Escaping the backslash itself keeps a literal "\x0a" in the text distinct from an
        // escaped newline.
        if (byte < 0x20 || byte > 0x7e || c == '\\') {
            result += {'\\', 'x', digits[byte >> 4], digits[byte & 0xf]};
        } else {
            result += c;
        }
    }
    if (result.size() <= quotedTextLimit) {
        return result;
    }
    // Cut before any escape that would be split: every backslash in the result starts one.
    std::size_t keep = quotedTextLimit - cutMark.size();
    // With keep at 253, an escape starting at 251 covers 251 to 254 and would be split, so the cut
    // moves back to 251. One starting at 249 ends just before 253 and stays whole.
    const std::size_t escapeStart = result.rfind('\\', keep);
    if (escapeStart != std::string::npos && escapeStart + 4 > keep) {
        keep = escapeStart;
    }
    result.resize(keep);
    return result.append(cutMark);
}

void HelperLog::write(std::string_view message) {
    std::string line;
    line.reserve(prefix.size() + message.size() + 1);
    line.append(prefix).append(message).push_back('\n');
    ssize_t written;
    // A signal that arrives before anything is written gives EINTR, and the same line is tried
    // again.
    do {
        written = ::write(STDERR_FILENO, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
}

}  // namespace zendrova
