/*
 * Runs one request over its own connection and returns the reply with the peer's process id.
 * UniqueFd closes the socket on return and on a throw alike.
 */
#include "control/ControlClient.hpp"

#include "control/ControlError.hpp"
#include "control/ControlSocket.hpp"
#include "control/LineReader.hpp"

namespace zendrova {

ControlClient::Exchange ControlClient::exchange(std::string_view socketPath, double timeout,
                                                const ControlRequest& request) {
    const UniqueFd descriptor = ControlSocket::connect(socketPath, timeout);
    const auto processID = ControlSocket::peerProcessID(descriptor.get());
    // The same reader serves handshake and reply, so any bytes it holds beyond the handshake carry
    // over.
    LineReader reader{descriptor.get(), {}, 0};
    ControlSocket::handshake(reader);
    ControlSocket::writeLine(descriptor.get(), request.wireLine());
    auto response = ControlResponse::decode(reader.readLine());
    // Only Error becomes an exception; other alternatives, such as DesktopRefused, are returned
    // for the caller to judge.
    if (auto* error = std::get_if<ControlResponse::Error>(&response.value)) {
        throw ControlError::daemon(std::move(error->message), error->code);
    }
    return {std::move(response), processID};
}

}  // namespace zendrova
