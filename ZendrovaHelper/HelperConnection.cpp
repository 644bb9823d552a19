/*
 * Passes one encoded message to the kernel on the connection's seqpacket socket, which stays owned
 * here.
 */
#include "HelperConnection.hpp"

#include "zendrova/platform/SeqpacketSocket.hpp"

namespace zendrova {

bool HelperConnection::send(std::span<const std::uint8_t> message, int descriptor) const {
    return Seqpacket::send(socket_.get(), message, descriptor);
}

}  // namespace zendrova
