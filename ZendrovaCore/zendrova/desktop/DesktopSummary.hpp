#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zendrova {

/// Where sharing this machine's screen stands, as one line for the user.
enum class DesktopSummary : std::uint8_t {
    off,
    rootDaemon,
    screenRecordingMissing,
    restartRequired,
    viewOnly,
    ready,
};

namespace DesktopSummaryNote {
inline constexpr std::string_view rootDaemon =
    "This mesh's daemon is currently running as a root background service (from an older build) "
    "\u2014 that has no access to your login session's screen. Restart it to replace it with the "
    "unprivileged daemon.";
inline constexpr std::string_view screenRecordingMissing =
    "Screen Recording isn't granted, so there is nothing for peers to see.";
inline constexpr std::string_view restartRequired =
    "Restart Remote Desktop so the daemons sharing this computer's screen pick up your permissions "
    "\u2014 permissions reach a process when it starts.";
inline constexpr std::string_view viewOnly =
    "Peers can watch this computer but not control it until Accessibility is granted.";
}  // namespace DesktopSummaryNote

/// The note shown for a summary; `off` and `ready` have none.
std::optional<std::string_view> note(DesktopSummary summary);

/// True when the summary asks the user to act.
bool isActionable(DesktopSummary summary);

}  // namespace zendrova
