// Internal to the library: not installed.
#pragma once

// The JSON forms of this folder's records, for the library's own sources and its tests.

#include "zendrova/common/JsonRecord.hpp"
#include "zendrova/helper-protocol/HelperReply.hpp"
#include "zendrova/helper-protocol/HelperRequest.hpp"
#include "zendrova/helper-protocol/HelperStatusReply.hpp"

#include <type_traits>

namespace zendrova {

HelperReply fromJSON(const json::Value& value, std::type_identity<HelperReply>);

json::Value toJSON(const HelperReply& record);

HelperRequest fromJSON(const json::Value& value, std::type_identity<HelperRequest>);

json::Value toJSON(const HelperRequest& record);

HelperStatusReply fromJSON(const json::Value& value, std::type_identity<HelperStatusReply>);

json::Value toJSON(const HelperStatusReply& record);

}  // namespace zendrova
