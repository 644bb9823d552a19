/*
 * Carries one connection from a line-based opening exchange into binary record mode. open() sends
 * the request, reads replies until one is final and, on acceptance, creates the record reader and
 * permits writing. Reads and writes then run independently, and both consult the shut-down flag to
 * tell a local shutdown from a failure of the connection.
 */
#include "zendrova/desktop/DesktopSocket.hpp"

#include "zendrova/control/ControlError.hpp"
#include "zendrova/control/ControlSocket.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace zendrova {

std::shared_ptr<DesktopSocket> DesktopSocket::connect(std::string_view socketPath, double timeout) {
    return std::make_shared<DesktopSocket>(ControlSocket::connect(socketPath, timeout));
}

DesktopSocket::DesktopSocket(UniqueFd descriptor) : connection_(std::move(descriptor)) {}

DesktopSocket::~DesktopSocket() { close(); }

bool DesktopSocket::isShutDown() const {
    const std::lock_guard guard(lock_);
    return shutDown_;
}

std::optional<std::string> DesktopSocket::relayURL() const {
    const std::lock_guard guard(lock_);
    return relayURL_;
}

ControlResponse DesktopSocket::open(const ControlRequest& request) {
    // Held until open() returns, so a close from another thread cannot give the descriptor number
    // back during the exchange.
    const auto descriptor = connection_.use();
    if (!descriptor) {
        throw ControlError::connectionClosed();
    }
    // The handshake and the request line still run under the time-outs set by connect(); the wait
    // for replies below does not.
    connection_.handshake();
    connection_.writeLine(request.wireLine());
    // Record mode has no time-outs: a stream may be idle for as long as the user looks at it.
    ControlSocket::setReceiveTimeout(descriptor->get(), 0);
    ControlSocket::setSendTimeout(descriptor->get(), 0);
    for (;;) {
        ControlResponse reply = connection_.readResponse();
        if (const auto* info = std::get_if<ControlResponse::Info>(&reply.value)) {
            if (info->relay) {
                const std::lock_guard guard(lock_);
                relayURL_ = info->relay;
            }
            continue;
        }
        if (reply.is<ControlResponse::Ok>()) {
            // Bytes of the first records may have come in with the accepting line.
            records_.emplace(descriptor->get(), connection_.takeUnread());
            // Writers on other threads read writable_ under this lock, so they are refused until
            // the daemon has accepted.
            const std::lock_guard guard(writeLock_);
            writable_ = true;
        }
        return reply;
    }
}

void DesktopSocket::write(std::span<const std::uint8_t> bytes) {
    // Held across the whole loop, so the bytes of two callers cannot interleave when send takes
    // only part of a buffer.
    const std::lock_guard writing(writeLock_);
    if (writeBroken_ || !writable_) {
        throw DesktopSocketError::closed();
    }
    // Held for the whole write, so a close meanwhile leaves the number alone until it ends.
    const auto descriptor = connection_.use();
    const int fd = descriptor ? descriptor->get() : -1;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // could end the process. A connection already closed here skips send and fails below as
        // EBADF.
        const ssize_t n = fd < 0 ? -1 : ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        const int error = fd < 0 ? EBADF : errno;
        if (n < 0 && error == EINTR) {
            continue;
        }
        // Part of a record may already be sent, and a later write would land in the middle of it,
        // so the failure is permanent.
        writeBroken_ = true;
        if (isShutDown()) {
            throw DesktopSocketError::closed();
        }
        throw DesktopSocketError(DesktopSocketError::WriteFailed{
            n == 0 ? std::string(DesktopSocketError::writeReturnedZeroText) : std::string(std::strerror(error))});
    }
}

template <typename Read>
auto DesktopSocket::readInRecordMode(Read&& read) {
    const auto descriptor = connection_.use();
    // records_ exists only after an ok reply, so reading before that, or after close(), reports
    // closed.
    if (!records_ || !descriptor) {
        throw DesktopSocketError::closed();
    }
    try {
        return read(*records_);
    } catch (const DesktopSocketError&) {
        // A read woken by our own shutdown is not the peer ending the connection.
        if (isShutDown()) {
            throw DesktopSocketError::closed();
        }
        throw;
    }
}

std::vector<std::uint8_t> DesktopSocket::readFrame(std::uint32_t maxLength) {
    return readInRecordMode([&](DesktopRecordReader& reader) { return reader.readFrame(maxLength); });
}

DesktopWireRecord DesktopSocket::readRecord(const DesktopRecordReader::MaxPayload& maxPayload) {
    return readInRecordMode([&](DesktopRecordReader& reader) { return reader.readRecord(maxPayload); });
}

void DesktopSocket::requestShutdown() noexcept {
    const std::lock_guard guard(lock_);
    // The flag is set only if the shutdown succeeded, so a failed attempt can be repeated and is
    // not reported as a local shutdown.
    if (!shutDown_ && connection_.shutdown()) {
        shutDown_ = true;
    }
}

void DesktopSocket::close() noexcept {
    const std::lock_guard guard(lock_);
    // Set before the connection closes, so a read or write that this interrupts finds the flag and
    // reports closed.
    shutDown_ = true;
    connection_.close();
}

}  // namespace zendrova
