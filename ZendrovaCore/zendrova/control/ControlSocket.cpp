/*
 * Connects to a daemon over a Unix stream socket, sends it newline-terminated requests and checks
 * that both sides speak the same protocol version. The connecting routine hands an owned
 * descriptor to its caller, and the other routines only borrow one. The handshake builds on the
 * line writer and on the reader it is given, so request and reply travel over the same descriptor.
 * System failures surface as ControlError, whereas an unusable timeout is std::invalid_argument.
 */
#include "zendrova/control/ControlSocket.hpp"

#include "zendrova/common/TextTrim.hpp"
#include "zendrova/control/ControlError.hpp"
#include "zendrova/control/ControlRequest.hpp"
#include "zendrova/control/ControlResponse.hpp"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace zendrova {

namespace {

constexpr std::string_view socketFailurePrefix = "socket: ";
constexpr std::string_view pathTooLongText = "socket path too long";
constexpr std::string_view connectFailurePrefix = "connect: ";
constexpr std::string_view writeFailurePrefix = "write: ";

ControlError systemFailure(std::string_view prefix, int error) {
    return ControlError::transport(std::string(prefix) + std::strerror(error));
}

timeval timeoutValue(double timeout) {
    // 2^63 is exactly representable; anything at or above it does not fit the seconds.
    if (!std::isfinite(timeout) || timeout < 0 || timeout >= 9223372036854775808.0) {
        throw std::invalid_argument("control socket timeout must be finite, non-negative seconds");
    }
    // Splits the seconds, so 2.75 becomes 2 s and 750000 µs. A timeout of 0 gives an all-zero
    // timeval, which the socket options take as no time limit.
    const double whole = std::floor(timeout);
    timeval value{};
    value.tv_sec = static_cast<time_t>(whole);
    value.tv_usec = static_cast<suseconds_t>((timeout - whole) * 1'000'000.0);
    return value;
}

void setTimeout(int descriptor, int option, const timeval& value) {
    // A failure leaves the default (blocking) behaviour; nothing more can be done about it.
    (void)::setsockopt(descriptor, SOL_SOCKET, option, &value, sizeof value);
}

}  // namespace

UniqueFd ControlSocket::connect(std::string_view path, double timeout) {
    // Converted first, so a bad timeout throws before a socket is opened.
    const timeval limit = timeoutValue(timeout);
    // Linux has no SO_NOSIGPIPE: writes use MSG_NOSIGNAL instead.
    UniqueFd descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!descriptor) {
        throw systemFailure(socketFailurePrefix, errno);
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Must precede the memcpy, which has no bound of its own; the zeroed address supplies the
    // terminating NUL.
    if (path.size() > maxSocketPathBytes) {
        throw ControlError::transport(std::string(pathTooLongText));
    }
    // The kernel reads the name up to a NUL byte, and an empty or NUL-led one is an abstract
    // socket, not a file: neither is a daemon's socket.
    if (path.empty() || text::holdsNulByte(path)) {
        throw ControlError::notResponding();
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    // Both limits are set before connecting because Linux applies the send time-out to a blocking
    // connect too.
    setTimeout(descriptor.get(), SO_RCVTIMEO, limit);
    setTimeout(descriptor.get(), SO_SNDTIMEO, limit);
    if (::connect(descriptor.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Saved at once, since later calls may overwrite errno.
        const int error = errno;
        if (error == ECONNREFUSED || error == ENOENT) {
            throw ControlError::notResponding();
        }
        throw systemFailure(connectFailurePrefix, error);
    }
    return descriptor;
}

void ControlSocket::writeLine(int descriptor, std::string_view line) {
    std::string bytes;
    bytes.reserve(line.size() + 1);
    bytes.append(line);
    bytes.push_back('\n');
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // A send may take only part of the bytes: if 4 of 10 go out, the next call starts at
        // offset 4 with 6 left. MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a
        // SIGPIPE that could end the process.
        const ssize_t n = ::send(descriptor, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        const int error = errno;
        if (n < 0 && error == EINTR) {
            continue;
        }
        // An expired send time-out shows up as EAGAIN. The limit applies to each send, and part of
        // the line may already have gone out.
        if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK)) {
            throw ControlError::timedOut();
        }
        // A return of 0 sets no errno, so EIO stands in for it.
        throw systemFailure(writeFailurePrefix, n == 0 ? EIO : error);
    }
}

void ControlSocket::setReceiveTimeout(int descriptor, double timeout) {
    setTimeout(descriptor, SO_RCVTIMEO, timeoutValue(timeout));
}

void ControlSocket::setSendTimeout(int descriptor, double timeout) {
    setTimeout(descriptor, SO_SNDTIMEO, timeoutValue(timeout));
}

void ControlSocket::handshake(LineReader& reader) {
    writeLine(reader.descriptor, ControlRequest(ControlRequest::Hello{}).wireLine());
    // Kept in a local because the hello pointer below points into it.
    const auto reply = ControlResponse::decode(reader.readLine());
    const auto* hello = std::get_if<ControlResponse::Hello>(&reply.value);
    if (hello == nullptr) {
        throw ControlError::malformedResponse("the answer to hello is of kind \"" + std::string(reply.kind()) + "\"");
    }
    if (hello->protocolVersion != meshProtocolVersion) {
        throw ControlError::protocolMismatch(hello->protocolVersion);
    }
}

std::optional<std::int32_t> ControlSocket::peerProcessID(int descriptor) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // A result of another size would leave the credentials partly filled, so it counts as no
    // answer.
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) {
        return std::nullopt;
    }
    return credentials.pid;
}

}  // namespace zendrova
