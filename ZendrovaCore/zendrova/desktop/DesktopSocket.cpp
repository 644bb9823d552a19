#include "zendrova/desktop/DesktopSocket.hpp"

#include "zendrova/control/ControlError.hpp"
#include "zendrova/control/ControlSocket.hpp"

#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>

namespace zendrova {

namespace {

// Record mode has no time-outs: a stream may be idle for as long as the user looks at it.
void clearTimeouts(int descriptor) {
    const timeval none{};
    (void)::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
    (void)::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
}

}  // namespace

std::shared_ptr<DesktopSocket> DesktopSocket::connect(std::string_view socketPath, double timeout) {
    return std::make_shared<DesktopSocket>(connectControlSocket(socketPath, timeout));
}

DesktopSocket::DesktopSocket(UniqueFd descriptor)
    : socket_(std::move(descriptor)), lines_{socket_.number(), {}, 0} {}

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
    const auto descriptor = socket_.use();
    if (!descriptor) {
        throw ControlError::connectionClosed();
    }
    ControlSocket::handshake(lines_);
    writeLine(lines_.descriptor, request.wireLine());
    clearTimeouts(lines_.descriptor);
    for (;;) {
        ControlResponse reply = ControlResponse::decode(lines_.readLine());
        if (const auto* info = std::get_if<ControlResponse::Info>(&reply.value)) {
            if (info->relay) {
                const std::lock_guard guard(lock_);
                relayURL_ = info->relay;
            }
            continue;
        }
        if (reply.is<ControlResponse::Ok>()) {
            // Bytes of the first records may have come in with the accepting line.
            records_.emplace(lines_.descriptor, lines_.buffer);
            lines_.buffer.clear();
            const std::lock_guard guard(writeLock_);
            writable_ = true;
        }
        return reply;
    }
}

void DesktopSocket::write(std::span<const std::uint8_t> bytes) {
    const std::lock_guard writing(writeLock_);
    if (writeBroken_ || !writable_) {
        throw DesktopSocketError::closed();
    }
    // Held for the whole write, so a close meanwhile leaves the number alone until it ends.
    const auto descriptor = socket_.use();
    const int fd = descriptor ? descriptor->get() : -1;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = fd < 0 ? -1 : ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        const int error = fd < 0 ? EBADF : errno;
        if (n < 0 && error == EINTR) {
            continue;
        }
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
    const auto descriptor = socket_.use();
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
    if (!shutDown_ && socket_.shutdown()) {
        shutDown_ = true;
    }
}

void DesktopSocket::close() noexcept {
    const std::lock_guard guard(lock_);
    shutDown_ = true;
    socket_.close();
}

}  // namespace zendrova
