/*
 * Builds the helper's replies, interprets their result and converts them to and from JSON. The
 * factories take the result text from HelperWire, and succeeded and failureMessage read that text
 * back on the client's side. Encoding goes through toJSON and decoding through fromJSON, which
 * share the key names below.
 */
#include "zendrova/helper-protocol/HelperReply.hpp"

#include "zendrova/helper-protocol/HelperProtocolJson.hpp"

#include <utility>

namespace zendrova {

namespace {

constexpr const char* resultKey = "result";
constexpr const char* messageKey = "message";
constexpr const char* statusKey = "status";
constexpr const char* tunNameKey = "tunName";

// Results without a fixed text give no message, and failureMessage then falls back to the result
// text.
std::optional<std::string> fixedMessage(HelperWire::Result result) {
    switch (result) {
        case HelperWire::Result::unsupportedOperation:
            return std::string(HelperWire::unsupportedOperationMessage);
        case HelperWire::Result::incompatibleProtocol:
            return std::string(HelperWire::incompatibleProtocolMessage);
        default:
            return std::nullopt;
    }
}

}  // namespace

HelperReply::HelperReply(std::string result, std::optional<std::string> message,
                         std::optional<HelperStatusReply> status, std::optional<std::string> tunName)
    : result(std::move(result)),
      message(std::move(message)),
      status(std::move(status)),
      tunName(std::move(tunName)) {}

const HelperReply& HelperReply::ok() {
    // The local static is built once, on the first call, and C++ makes that safe across threads.
    // Callers get a reference to the shared value and must copy it to add fields.
    static const HelperReply shared(std::string(rawValue(HelperWire::Result::ok)));
    return shared;
}

HelperReply HelperReply::failed(std::string message) {
    return HelperReply(std::string(rawValue(HelperWire::Result::failed)), std::move(message));
}

HelperReply HelperReply::of(HelperWire::Result result) {
    return HelperReply(std::string(rawValue(result)), fixedMessage(result));
}

// The comparison is with the exact text, so a result this build does not know counts as a failure.
bool HelperReply::succeeded() const { return result == rawValue(HelperWire::Result::ok); }

std::optional<std::string> HelperReply::failureMessage() const {
    if (succeeded()) {
        return std::nullopt;
    }
    // A reply made by of(HelperWire::Result::failed) has no message and yields "failed". A message
    // that is present but empty is returned as it is.
    return message ? *message : result;
}

// Overloads cannot differ by return type alone, so the unused type_identity argument selects the
// record to read. Only the result is required here.
HelperReply fromJSON(const json::Value& value, std::type_identity<HelperReply>) {
    const json::ObjectReader reader(value);
    return HelperReply(reader.required<std::string>(resultKey),
                       reader.optional<std::string>(messageKey),
                       reader.optional<HelperStatusReply>(statusKey),
                       reader.optional<std::string>(tunNameKey));
}

json::Value toJSON(const HelperReply& record) {
    json::Value object = json::Value::object();
    object[resultKey] = record.result;
    json::putOptional(object, messageKey, record.message);
    json::putOptional(object, statusKey, record.status);
    json::putOptional(object, tunNameKey, record.tunName);
    return object;
}

std::optional<HelperReply> HelperReply::decode(std::string_view bytes) {
    return json::decode<HelperReply>(bytes);
}

std::string HelperReply::encode() const { return json::compact(toJSON(*this)); }

}  // namespace zendrova
