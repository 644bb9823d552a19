#pragma once

#include <string_view>

// Whether the application's bundle information allows automatic updates.
namespace zendrova::UpdateEligibility {

inline constexpr const char* feedURLKey = "SUFeedURL";
inline constexpr const char* publicKeyKey = "SUPublicEDKey";

/// True when the information (the text of a JSON object of keys to values) has an https feed URL
/// with a host and a public key that is the canonical standard Base64 text of exactly 32 bytes.
/// Text that is not JSON is not eligible.
bool isEligible(std::string_view information);

}  // namespace zendrova::UpdateEligibility
