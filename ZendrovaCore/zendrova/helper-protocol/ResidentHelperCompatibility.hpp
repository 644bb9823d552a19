#pragma once

#include "zendrova/helper-protocol/HelperStatusReply.hpp"

#include <cstdint>

namespace zendrova::ResidentHelperCompatibility {

/// How a helper that answered "hello" relates to what the application needs.
enum class Action { compatible, retiring, outdated, incompatible };

/// Tests protocol version, then lifecycle, then build; the first that fails decides.
Action action(const HelperStatusReply& status, std::uint64_t requiredBuild);

}  // namespace zendrova::ResidentHelperCompatibility
