#pragma once

#include "zendrova/common/JsonRecord.hpp"

// Whether the application's bundle information allows automatic updates.
namespace zendrova::UpdateEligibility {

inline constexpr const char* feedURLKey = "SUFeedURL";
inline constexpr const char* publicKeyKey = "SUPublicEDKey";

// True when the information (a JSON object of keys to values) has an https feed URL with a host
// and a public key that is the canonical standard Base64 text of exactly 32 bytes.
bool isEligible(const json::Value& information);

}  // namespace zendrova::UpdateEligibility
