/*
 * Holds the helper's status and converts it to and from JSON, both on its own and as the status
 * field nested in a HelperReply. The nested case uses the same fromJSON and toJSON as decode and
 * encode here, so a change to either affects both forms.
 */
#include "zendrova/helper-protocol/HelperStatusReply.hpp"

#include "zendrova/helper-protocol/HelperProtocolJson.hpp"

#include <utility>

namespace zendrova {

namespace {
constexpr const char* protocolVersionKey = "protocolVersion";
constexpr const char* buildKey = "build";
constexpr const char* lifecycleKey = "lifecycle";
constexpr const char* runtimeIDKey = "runtimeID";
}  // namespace

HelperStatusReply::HelperStatusReply(std::uint16_t protocolVersion, std::uint64_t build,
                                     std::string lifecycle, UUID runtimeID)
    : protocolVersion(protocolVersion),
      build(build),
      lifecycle(std::move(lifecycle)),
      runtimeID(runtimeID) {}

// All four fields are required, unlike the optional ones of a reply: a status lacking its build,
// for example, is not read as a partial record.
HelperStatusReply fromJSON(const json::Value& value, std::type_identity<HelperStatusReply>) {
    const json::ObjectReader reader(value);
    return HelperStatusReply(reader.required<std::uint16_t>(protocolVersionKey),
                             reader.required<std::uint64_t>(buildKey),
                             reader.required<std::string>(lifecycleKey),
                             reader.required<UUID>(runtimeIDKey));
}

// The runtime ID goes out as text and is read back as a UUID by fromJSON, so the two forms must
// stay in step.
json::Value toJSON(const HelperStatusReply& record) {
    return json::Value{{protocolVersionKey, record.protocolVersion},
                       {buildKey, record.build},
                       {lifecycleKey, record.lifecycle},
                       {runtimeIDKey, record.runtimeID.text()}};
}

std::optional<HelperStatusReply> HelperStatusReply::decode(std::string_view bytes) {
    return json::decode<HelperStatusReply>(bytes);
}

std::string HelperStatusReply::encode() const { return json::compact(toJSON(*this)); }

}  // namespace zendrova
