// Internal to the library: not installed.
#pragma once

// The JSON forms of this folder's records, for the library's own sources and its tests.

#include "zendrova/common/JsonRecord.hpp"
#include "zendrova/configuration/PeerSettings.hpp"
#include "zendrova/configuration/WebService.hpp"

#include <type_traits>

namespace zendrova {

// Only present values are written; every key is optional.
AdvancedTuning fromJSON(const json::Value& value, std::type_identity<AdvancedTuning>);

json::Value toJSON(const AdvancedTuning& record);

// The JSON form: every non-optional key is required, absent optionals are left out.
PeerSettings fromJSON(const json::Value& value, std::type_identity<PeerSettings>);

json::Value toJSON(const PeerSettings& record);

// Only "port" is required; a missing or unknown "level" is absent.
WebService fromJSON(const json::Value& value, std::type_identity<WebService>);

json::Value toJSON(const WebService& record);

}  // namespace zendrova
