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
    /// The directory was read.
    struct Entries {
        std::vector<std::string> names;  ///< in directory order, without "." and ".."
        /// Field-wise equality.
        bool operator==(const Entries&) const = default;
    };
    /// The directory does not exist (or a non-directory stands in its place).
    struct Missing {
        /// Field-wise equality.
        bool operator==(const Missing&) const = default;
    };
    /// The directory exists but could not be read.
    struct Unreadable {
        /// Field-wise equality.
        bool operator==(const Unreadable&) const = default;
    };

    /// The alternative held.
    std::variant<Entries, Missing, Unreadable> value;

    /// Field-wise equality.
    bool operator==(const DirectoryListing&) const = default;
};

/// Where agent helper copies may be, in search order.
struct AgentHelperCandidates {
    std::vector<std::filesystem::path> urls;  ///< the candidate paths, in search order
    bool unlistable = false;  ///< the peers directory exists but could not be listed

    /// Field-wise equality.
    bool operator==(const AgentHelperCandidates&) const = default;
};

/// Finds the agent helper "zendrova-helper": the coop copy first, then one copy per peer
/// directory, and picks the newest copy that is at least `minimumVersion`.
class AgentHelperLocator {
public:
    /// The helper's file name in each directory searched.
    static constexpr std::string_view executableName = "zendrova-helper";
    /// The oldest helper version that is used.
    static constexpr int minimumVersion = 272;

    /// Lists a directory.
    using ListDirectory = std::function<DirectoryListing(const std::filesystem::path&)>;
    /// A yes-or-no test of a path.
    using PathTest = std::function<bool(const std::filesystem::path&)>;
    /// The version a helper copy reports, or nothing when it cannot be run or answers badly.
    using VersionProbe = std::function<std::optional<int>(const std::filesystem::path&)>;

    /// Lists a directory from the file system; a missing one (or a non-directory) is Missing, any
    /// other failure Unreadable.
    static DirectoryListing defaultListDirectory(const std::filesystem::path& directory);

    /// Only `paths.home` is used.
    static AgentHelperCandidates candidates(const MeshPaths& paths,
                                            const ListDirectory& listDirectory = defaultListDirectory);

    /// Picks among the candidates that exist and are executable the newest whose version is at
    /// least `minimumVersion`, the earlier one among equals. Without one: NotFound when no
    /// candidate exists and the peers directory was listed, otherwise Unusable with the highest
    /// version seen.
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
