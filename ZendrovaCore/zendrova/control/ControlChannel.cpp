#include "zendrova/control/ControlChannel.hpp"

#include "zendrova/control/ControlError.hpp"
#include "zendrova/control/ControlSocket.hpp"

namespace zendrova {

ControlChannel::ControlChannel(UniqueFd descriptor) : socket_(std::move(descriptor)) {
    reader_.descriptor = socket_.number();
}

std::unique_ptr<ControlChannel> ControlChannel::connect(std::string_view socketPath, double idleTimeout,
                                                        double connectTimeout) {
    std::unique_ptr<ControlChannel> channel(new ControlChannel(ControlSocket::connect(socketPath, connectTimeout)));
    ControlSocket::handshake(channel->reader_);
    ControlSocket::setReceiveTimeout(channel->reader_.descriptor, idleTimeout);
    return channel;
}

void ControlChannel::send(const ControlRequest& request) {
    const std::string line = request.wireLine();
    const std::lock_guard guard(lock_);
    const auto descriptor = socket_.use();
    if (!descriptor) {
        throw ControlError::connectionClosed();
    }
    ControlSocket::writeLine(descriptor->get(), line);
}

ControlResponse ControlChannel::readResponse() {
    // Held for the whole read, so a close meanwhile wakes the read but leaves the number alone.
    const auto descriptor = socket_.use();
    if (!descriptor) {
        throw ControlError::connectionClosed();
    }
    return ControlResponse::decode(reader_.readLine());
}

void ControlChannel::requestShutdown() noexcept {
    const std::lock_guard guard(lock_);
    (void)socket_.shutdown();
}

void ControlChannel::close() noexcept {
    const std::lock_guard guard(lock_);
    socket_.close();
}

}  // namespace zendrova
