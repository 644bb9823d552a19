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
    std::string result;
    std::optional<std::string> message;
    std::optional<HelperStatusReply> status;
    std::optional<std::string> tunName;

    HelperReply() = default;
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

    bool succeeded() const;
    /// Absent for "ok"; otherwise the message, or the result text when there is none.
    std::optional<std::string> failureMessage() const;


    static std::optional<HelperReply> decode(std::string_view bytes);
    std::string encode() const;

    /// Field-wise equality.
    bool operator==(const HelperReply&) const = default;
};

}  // namespace zendrova
