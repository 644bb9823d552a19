#pragma once

#include "zendrova/configuration/MeshPaths.hpp"
#include "zendrova/lifecycle/AgentHelperLocation.hpp"
#include "zendrova/platform/ChildProcess.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zendrova {

/// The entries of a directory, or why there are none.
struct DirectoryListing {
    struct Entries {
        std::vector<std::string> names;  ///< in directory order, without "." and ".."
        /// Field-wise equality.
        bool operator==(const Entries&) const = default;
    };
    struct Missing {
        /// Field-wise equality.
        bool operator==(const Missing&) const = default;
    };
    struct Unreadable {
        /// Field-wise equality.
        bool operator==(const Unreadable&) const = default;
    };

    std::variant<Entries, Missing, Unreadable> value;

    /// Field-wise equality.
    bool operator==(const DirectoryListing&) const = default;
};

/// Where agent helper copies may be, in search order.
struct AgentHelperCandidates {
    std::vector<std::filesystem::path> urls;
    bool unlistable = false;  ///< the peers directory exists but could not be listed

    /// Field-wise equality.
    bool operator==(const AgentHelperCandidates&) const = default;
};

/// Finds the agent helper "zendrova-helper": the coop copy first, then one copy per peer
/// directory, and picks the newest copy that is at least `minimumVersion`.
class AgentHelperLocator {
public:
    static constexpr std::string_view executableName = "zendrova-helper";
    static constexpr int minimumVersion = 272;

    using ListDirectory = std::function<DirectoryListing(const std::filesystem::path&)>;
    using PathTest = std::function<bool(const std::filesystem::path&)>;
    using VersionProbe = std::function<std::optional<int>(const std::filesystem::path&)>;

    static DirectoryListing defaultListDirectory(const std::filesystem::path& directory);

    /// Only `paths.home` is used.
    static AgentHelperCandidates candidates(const MeshPaths& paths,
                                            const ListDirectory& listDirectory = defaultListDirectory);

    static AgentHelperLocation locate(const AgentHelperCandidates& candidates, const PathTest& exists,
                                      const PathTest& isExecutable, const VersionProbe& version);

    /// Runs `executable version` with exactly `environment`. Never throws.
    static std::optional<int> probeVersion(const std::filesystem::path& executable,
                                           const EnvironmentMap& environment,
                                           std::chrono::steady_clock::duration timeout);

    /// One to nine ASCII digits, with at most one trailing line feed.
    static std::optional<int> parseVersion(std::string_view text);

    /// Present unless missing or a directory; a path that cannot be examined counts as present.
    static bool defaultExists(const std::filesystem::path& path);
};

}  // namespace zendrova
