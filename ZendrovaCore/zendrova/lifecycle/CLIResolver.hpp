#pragma once

#include "zendrova/common/Error.hpp"

#include "zendrova/platform/ChildProcess.hpp"

#include <asio/awaitable.hpp>

#include <chrono>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zendrova {

/// A semantic version of the command-line tool, ordered by semantic-versioning precedence.
struct CLIVersion {
    std::vector<std::int64_t> core;       ///< major, minor, patch
    std::vector<std::string> prerelease;  ///< empty for a release

    /// Field-wise equality.
    bool operator==(const CLIVersion&) const = default;
    /// Semantic-versioning precedence: the core numbers, then a prerelease below its release.
    std::strong_ordering operator<=>(const CLIVersion& other) const;
};

/// No copy of the command-line tool could be found.
class CLIResolverError : public Error {
public:
    /// The only failure: no copy found.
    enum class Case { notFound };

    /// what() of `notFound`.
    static constexpr std::string_view notFoundMessage =
        "Couldn't find the zendrova CLI. Bundle it into the app (Scripts/build-cli.sh + make-app.sh) or set the "
        "ZENDROVA_CLI environment variable to its path.";

    /// The error of `value`, with its text as what().
    explicit CLIResolverError(Case value);
    /// Which failure it is.
    Case value() const { return value_; }

private:
    Case value_;
};

/// Where to find the command-line tool "zendrova", and which copy to use.
class CLIResolver {
public:
    /// The tool's file name.
    static constexpr std::string_view executableName = "zendrova";
    /// The variable that names the copy to use.
    static constexpr std::string_view environmentOverride = "ZENDROVA_CLI";

    /// Whether a path is an executable file; replaceable in tests.
    using ExecutableTest = std::function<bool(const std::filesystem::path&)>;
    /// The version a copy reports, if any; replaceable in tests.
    using VersionProbe = std::function<std::optional<CLIVersion>(const std::filesystem::path&)>;

    /// ZENDROVA_CLI first, then "zendrova" in each absolute PATH directory and the fixed
    /// directories, symbolic links resolved, each resolved location once.
    static std::vector<std::filesystem::path> candidates(const EnvironmentMap& environment,
                                                         const std::filesystem::path& home);

    /// Runs `executable --version` with the caller's environment. Never throws.
    static std::optional<CLIVersion> probeVersion(const std::filesystem::path& executable,
                                                  std::chrono::steady_clock::duration timeout);

    /// "zendrova X.Y.Z[-pre][+build]" on the first non-empty line; build metadata is dropped.
    static std::optional<CLIVersion> parseVersion(std::string_view text);

    /// The bundled copy unless an executable candidate is strictly newer; else the explicit copy,
    /// the sibling, or the first executable candidate. Throws CLIResolverError when there is none,
    /// and std::system_error (operation_aborted) when the coroutine is cancelled before a probe.
    /// Probes block the thread the coroutine runs on.
    static asio::awaitable<std::filesystem::path> resolve(std::optional<std::filesystem::path> bundled,
                                                         std::vector<std::filesystem::path> candidates,
                                                         std::filesystem::path sibling,
                                                         std::optional<std::filesystem::path> explicitLocation,
                                                         ExecutableTest isExecutable, VersionProbe version);
};

}  // namespace zendrova
