#pragma once

#include <string_view>

// Identifiers the helper and its clients agree on.
namespace zendrova::HelperIdentifiers {

/// The service the helper listens on and clients connect to.
inline constexpr std::string_view machServiceName = "com.zendrova.helper";
/// The code identity every client must carry.
inline constexpr std::string_view appBundleID = "com.zendrova.app";
/// File name of the helper's service definition.
inline constexpr std::string_view daemonPlistName = "com.zendrova.helper.plist";

}  // namespace zendrova::HelperIdentifiers
