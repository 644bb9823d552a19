#pragma once

#include <cstdint>

namespace zendrova {

/// The two privacy permissions that sharing the screen needs: Screen Recording to be seen,
/// Accessibility to be controlled.
struct DesktopGrants {
    bool screenRecording = false;
    bool accessibility = false;

    /// Field-wise equality.
    bool operator==(const DesktopGrants&) const = default;
};

/// One of the two permissions, as the one to offer the user next.
enum class DesktopGrant : std::uint8_t {
    screenRecording,
    accessibility,
};

enum class DesktopGrantState : std::uint8_t {
    granted,
    needsRestart,  ///< granted to the application but not yet held by the running daemon
    missing,
};

}  // namespace zendrova
