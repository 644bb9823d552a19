/*
 * Keeps one connection open for several requests and replies, with lock_ taken around writing,
 * shutdown and closing but not around reading.
 */
#include "zendrova/control/ControlChannel.hpp"

#include "zendrova/control/ControlError.hpp"
#include "zendrova/control/ControlSocket.hpp"

namespace zendrova {

ControlChannel::ControlChannel(UniqueFd descriptor) : connection_(std::move(descriptor)) {}

std::unique_ptr<ControlChannel> ControlChannel::connect(std::string_view socketPath, double idleTimeout,
                                                        double connectTimeout) {
    // The constructor is private, so std::make_unique cannot call it. The channel owns the
    // descriptor before the handshake, so a throw there still releases it.
    std::unique_ptr<ControlChannel> channel(new ControlChannel(ControlSocket::connect(socketPath, connectTimeout)));
    channel->connection_.handshake();
    if (const auto descriptor = channel->connection_.use()) {
        ControlSocket::setReceiveTimeout(descriptor->get(), idleTimeout);
    }
    return channel;
}

void ControlChannel::send(const ControlRequest& request) {
    // The line is built before the lock is taken, which keeps the locked part down to the write.
    const std::string line = request.wireLine();
    const std::lock_guard guard(lock_);
    connection_.writeLine(line);
}

ControlResponse ControlChannel::readResponse() { return connection_.readResponse(); }

void ControlChannel::requestShutdown() noexcept {
    const std::lock_guard guard(lock_);
    (void)connection_.shutdown();
}

void ControlChannel::close() noexcept {
    const std::lock_guard guard(lock_);
    connection_.close();
}

}  // namespace zendrova
