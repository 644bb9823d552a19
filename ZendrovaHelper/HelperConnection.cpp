#include "HelperConnection.hpp"

#include "platform/SeqpacketSocket.hpp"

namespace zendrova {

bool HelperConnection::send(std::span<const std::uint8_t> message, int descriptor) const {
    return Seqpacket::send(socket_.get(), message, descriptor);
}

}  // namespace zendrova
