#pragma once

#include "zendrova/platform/ChildProcess.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace zendrova {

/// Asks a companion executable for its version: runs it with one argument and returns the start
/// of its standard output (at most `outputLimit` bytes) when it exits with status 0 in time.
/// Never throws: a launch failure, a time-out, a signal or a non-zero status gives nothing.
/// `environment` absent: the caller's own is inherited.
std::optional<std::string> runVersionProbe(const std::filesystem::path& executable, const std::string& argument,
                                           std::optional<EnvironmentMap> environment,
                                           std::chrono::steady_clock::duration timeout, std::size_t outputLimit);

/// The path with every symbolic link of its existing part resolved and the rest made lexically
/// normal; the path itself when it cannot be examined.
std::filesystem::path resolvingSymlinks(const std::filesystem::path& path);

}  // namespace zendrova
