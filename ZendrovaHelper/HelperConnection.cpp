#include "HelperConnection.hpp"

#include "platform/SeqpacketSocket.hpp"

namespace zendrova {

bool HelperConnection::send(const MessageDictionary& dictionary, int descriptor) const {
    return Seqpacket::send(socket_.get(), dictionary.encode(), descriptor);
}

}  // namespace zendrova
