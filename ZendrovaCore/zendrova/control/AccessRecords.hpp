#pragma once

// Access levels as the control protocol carries them: who a level admits, the service keys
// the levels are set for, and the records that report them.

#include "zendrova/configuration/AccessLevel.hpp"
#include "zendrova/control/MemberRole.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zendrova {

/// Whether a service set to `level` may be used by a member holding `role`. Nobody gets
/// through `off`; an unknown or absent role gets through no level.
bool admits(AccessLevel level, const std::optional<MemberRole>& role);

/// The services an access level is set for, in the daemon's order.
inline constexpr std::array<std::string_view, 5> accessServiceKeys{
    "desktop", "files", "files_write", "ports", "shell"};


/// The access level of one exposed port.
struct PortAccess {
    std::uint16_t port = 0;  ///< the port number
    std::optional<AccessLevel> level;  ///< absent when missing or no level

    /// Field-wise equality.
    bool operator==(const PortAccess&) const = default;
};

/// The daemon's answer to an "access" request.
struct AccessReply {
    /// Level by service key; entries with unknown levels are dropped.
    std::map<std::string, AccessLevel> access;
    /// Whether the daemon must restart for the levels to take effect.
    bool restartRequired = false;

    /// Field-wise equality.
    bool operator==(const AccessReply&) const = default;
};

}  // namespace zendrova
