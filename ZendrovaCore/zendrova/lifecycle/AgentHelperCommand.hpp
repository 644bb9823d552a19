#pragma once

#include "zendrova/lifecycle/UninstallOutcome.hpp"
#include "zendrova/platform/ChildProcess.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// The command lines, environment and limits of the agent helper's uninstall runs.
namespace zendrova::AgentHelperCommand {

std::vector<std::string> checkArguments();    ///< uninstall --all --check
std::vector<std::string> versionArguments();  ///< version
std::vector<std::string> runArguments(bool force);  ///< uninstall --all [--force]

inline constexpr std::chrono::seconds uninstallDeadline{120};
inline constexpr std::size_t stdoutLimit = 1'048'576;

/// The inherited environment with HOME set to `home` and the coop overrides removed, so the
/// helper works on the user's real installation.
EnvironmentMap environment(EnvironmentMap inheriting, const std::filesystem::path& home);

/// Runs the check (`check` true) or the real uninstall (`force` then decides "--force") with
/// `environment(inheriting, home)`, within the deadline, and classifies what it reported.
/// A child ended by a signal (the deadline's SIGKILL included) counts as exiting with that
/// signal's number. Throws std::system_error when the helper cannot be started.
UninstallOutcome run(const std::filesystem::path& helper, bool check, bool force, EnvironmentMap inheriting,
                     const std::filesystem::path& home,
                     std::chrono::nanoseconds deadline = uninstallDeadline);

}  // namespace zendrova::AgentHelperCommand
