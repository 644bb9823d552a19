#pragma once

#include "zendrova/common/UUID.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zendrova {

/// The helper's answer to "hello": what it speaks, which build it is, whether it still accepts
/// work, and which process run answered.
struct HelperStatusReply {
    std::uint16_t protocolVersion = 0;  ///< the protocol version the helper speaks
    std::uint64_t build = 0;  ///< the helper's build number
    std::string lifecycle;  ///< "running" or "draining", as sent
    UUID runtimeID;  ///< identifies this run of the helper

    /// An empty reply.
    HelperStatusReply() = default;
    /// A reply with the given fields.
    HelperStatusReply(std::uint16_t protocolVersion, std::uint64_t build, std::string lifecycle,
                      UUID runtimeID);


    /// The reply in `bytes`; absent for bytes that are not a well-formed status reply.
    static std::optional<HelperStatusReply> decode(std::string_view bytes);
    /// The reply as sent on the wire.
    std::string encode() const;

    /// Field-wise equality.
    bool operator==(const HelperStatusReply&) const = default;
};

}  // namespace zendrova
