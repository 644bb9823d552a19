#pragma once

#include "zendrova/platform/MessageDictionary.hpp"
#include "zendrova/platform/UniqueFd.hpp"

#include <cstdint>
#include <span>

namespace zendrova {

// The helper's end of one client connection: where the replies of its messages go.
class HelperConnection {
public:
    explicit HelperConnection(UniqueFd socket) : socket_(std::move(socket)) {}

    int socket() const { return socket_.get(); }

    // Hands one encoded message dictionary, with an optional descriptor, to the kernel; true when
    // taken.
    bool send(std::span<const std::uint8_t> message, int descriptor = -1) const;

private:
    UniqueFd socket_;
};

}  // namespace zendrova
