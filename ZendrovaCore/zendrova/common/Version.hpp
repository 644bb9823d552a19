#pragma once

// The library's version, written only here: the build reads it from these three lines for the
// shared library's version, the packages and the package files. The macros tell what an
// application was compiled against; libraryVersion() tells which library it runs with.

#define ZENDROVA_VERSION_MAJOR 0
#define ZENDROVA_VERSION_MINOR 1
#define ZENDROVA_VERSION_PATCH 0

#include <compare>
#include <string>

namespace zendrova {

/// A release's version: releases with the same major version keep the interface.
struct Version {
    int major = 0;  ///< incremented when the interface changes incompatibly
    int minor = 0;  ///< incremented when the interface grows
    int patch = 0;  ///< incremented for fixes alone

    /// "MAJOR.MINOR.PATCH".
    std::string text() const;

    /// Field-wise equality.
    bool operator==(const Version&) const = default;
    /// Orders by major, then minor, then patch.
    auto operator<=>(const Version&) const = default;
};

/// The version of these headers.
inline constexpr Version headerVersion{ZENDROVA_VERSION_MAJOR, ZENDROVA_VERSION_MINOR, ZENDROVA_VERSION_PATCH};

/// The version of the library the program runs with. Releases with the same major version keep
/// the interface, so a program may run with a newer minor or patch than it was compiled with.
Version libraryVersion();

}  // namespace zendrova
