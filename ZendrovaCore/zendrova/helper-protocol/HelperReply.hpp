#pragma once

#include "zendrova/helper-protocol/HelperStatusReply.hpp"
#include "zendrova/helper-protocol/HelperWire.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace zendrova {

/// The helper's one reply to one request. `result` stays the text as sent, so a client can
/// still read a reply from a newer helper.
struct HelperReply {
    std::string result;  ///< "ok", "failed" or another result text, as sent
    std::optional<std::string> message;  ///< the failure text, when there is one
    std::optional<HelperStatusReply> status;  ///< the helper's status, in the reply to "hello"
    std::optional<std::string> tunName;  ///< the TUN device's name, in the reply to "openTun"

    /// An empty reply.
    HelperReply() = default;
    /// A reply with the given fields.
    HelperReply(std::string result, std::optional<std::string> message = std::nullopt,
                std::optional<HelperStatusReply> status = std::nullopt,
                std::optional<std::string> tunName = std::nullopt);

    /// "ok" with every optional field absent; one shared value.
    static const HelperReply& ok();
    /// "failed" with the failure text.
    static HelperReply failed(std::string message);
    /// The given result with its fixed message, if the result has one
    /// ("unsupportedOperation", "incompatibleProtocol"), and nothing else.
    static HelperReply of(HelperWire::Result result);

    /// Whether the result is "ok".
    bool succeeded() const;
    /// Absent for "ok"; otherwise the message, or the result text when there is none.
    std::optional<std::string> failureMessage() const;


    /// The reply in `bytes`; absent for bytes that are not exactly one well-formed reply.
    static std::optional<HelperReply> decode(std::string_view bytes);
    /// The reply as sent on the wire.
    std::string encode() const;

    /// Field-wise equality.
    bool operator==(const HelperReply&) const = default;
};

}  // namespace zendrova
