#pragma once

#include <cstdint>

namespace zendrova {

/// The two privacy permissions that sharing the screen needs: Screen Recording to be seen,
/// Accessibility to be controlled.
struct DesktopGrants {
    bool screenRecording = false;  ///< the screen may be recorded
    bool accessibility = false;    ///< the screen may be controlled

    /// Field-wise equality.
    bool operator==(const DesktopGrants&) const = default;
};

/// One of the two permissions, as the one to offer the user next.
enum class DesktopGrant : std::uint8_t {
    screenRecording,  ///< Screen Recording, to be seen
    accessibility,    ///< Accessibility, to be controlled
};

/// Where one permission stands.
enum class DesktopGrantState : std::uint8_t {
    granted,       ///< held by the serving daemon or, before it serves, by the application
    needsRestart,  ///< granted to the application but not yet held by the running daemon
    missing,       ///< not granted
};

}  // namespace zendrova
