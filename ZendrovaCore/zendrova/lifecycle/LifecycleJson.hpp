// Internal to the library: not installed.
#pragma once

// The JSON forms of this folder's records, for the library's own sources and its tests.

#include "zendrova/common/JsonRecord.hpp"
#include "zendrova/lifecycle/UninstallReport.hpp"

#include <type_traits>

namespace zendrova {

UninstallBlocker fromJSON(const json::Value& value, std::type_identity<UninstallBlocker>);

UninstallStepError fromJSON(const json::Value& value, std::type_identity<UninstallStepError>);

UninstallReport fromJSON(const json::Value& value, std::type_identity<UninstallReport>);

}  // namespace zendrova
