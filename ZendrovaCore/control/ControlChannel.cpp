/*
 * Keeps one control connection open for many requests and replies. The lock covers sending,
 * shutdown and closing but not reading, so a blocked reader holds up none of them. For the same
 * reason, close must wait until no read is running; requestShutdown is the way to end one.
 */
#include "control/ControlChannel.hpp"

#include "control/ControlError.hpp"
#include "control/ControlSocket.hpp"

#include <sys/socket.h>

namespace zendrova {

ControlChannel::ControlChannel(UniqueFd descriptor) : descriptor_(std::move(descriptor)) {
    reader_.descriptor = descriptor_.get();
}

std::unique_ptr<ControlChannel> ControlChannel::connect(std::string_view socketPath, double idleTimeout,
                                                        double connectTimeout) {
    std::unique_ptr<ControlChannel> channel(new ControlChannel(ControlSocket::connect(socketPath, connectTimeout)));
    ControlSocket::handshake(channel->reader_);
    // Set only after the handshake, so the idle time-out governs later replies and not the
    // handshake.
    ControlSocket::setReceiveTimeout(channel->descriptor_.get(), idleTimeout);
    return channel;
}

void ControlChannel::send(const ControlRequest& request) {
    // Encoded before the lock is taken, so other threads are not held up by it.
    const std::string line = request.wireLine();
    const std::lock_guard guard(lock_);
    // Checked under the lock, so the write cannot reach a descriptor that close has already
    // released.
    if (closed_) {
        throw ControlError::connectionClosed();
    }
    ControlSocket::writeLine(descriptor_.get(), line);
}

ControlResponse ControlChannel::readResponse() { return ControlResponse::decode(reader_.readLine()); }

void ControlChannel::requestShutdown() noexcept {
    const std::lock_guard guard(lock_);
    if (!closed_) {
        (void)::shutdown(descriptor_.get(), SHUT_RDWR);
    }
}

void ControlChannel::close() noexcept {
    const std::lock_guard guard(lock_);
    if (!closed_) {
        closed_ = true;
        descriptor_.reset();
    }
}

}  // namespace zendrova
