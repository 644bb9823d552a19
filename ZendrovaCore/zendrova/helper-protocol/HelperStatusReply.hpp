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
    std::uint16_t protocolVersion = 0;
    std::uint64_t build = 0;
    std::string lifecycle;
    UUID runtimeID;

    HelperStatusReply() = default;
    HelperStatusReply(std::uint16_t protocolVersion, std::uint64_t build, std::string lifecycle,
                      UUID runtimeID);


    static std::optional<HelperStatusReply> decode(std::string_view bytes);
    std::string encode() const;

    /// Field-wise equality.
    bool operator==(const HelperStatusReply&) const = default;
};

}  // namespace zendrova
