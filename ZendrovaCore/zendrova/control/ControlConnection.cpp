/*
 * Carries request and reply lines over one shared socket. Each handshake, write and read first
 * takes a use of the socket and holds it until the call returns; after close that step raises
 * connectionClosed.
 */
#include "zendrova/control/ControlConnection.hpp"

#include "zendrova/control/ControlError.hpp"
#include "zendrova/control/ControlSocket.hpp"

#include <utility>

namespace zendrova {

namespace {

SharedSocket::Use openUse(SharedSocket& socket) {
    auto use = socket.use();
    if (!use) {
        throw ControlError::connectionClosed();
    }
    return std::move(*use);
}

}  // namespace

ControlConnection::ControlConnection(UniqueFd descriptor) : socket_(std::move(descriptor)) {
    // The reader gets only the number, while socket_ keeps ownership of the descriptor; each read
    // must therefore hold a use.
    reader_.descriptor = socket_.number();
}

void ControlConnection::handshake() {
    const auto descriptor = openUse(socket_);
    ControlSocket::handshake(reader_);
}

void ControlConnection::writeLine(std::string_view line) {
    const auto descriptor = openUse(socket_);
    ControlSocket::writeLine(descriptor.get(), line);
}

std::string ControlConnection::readLine() {
    // Held for the whole read, so a close meanwhile wakes the read but leaves the number alone.
    const auto descriptor = openUse(socket_);
    return reader_.readLine();
}

ControlResponse ControlConnection::readResponse() { return ControlResponse::decode(readLine()); }

std::string ControlConnection::takeUnread() { return std::exchange(reader_.buffer, {}); }

}  // namespace zendrova
