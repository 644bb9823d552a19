#pragma once

#include "zendrova/lifecycle/UninstallPlan.hpp"
#include "zendrova/lifecycle/UninstallReport.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zendrova {

/// The helper run during which a failure happened.
enum class UninstallPhase { check, run };

/// Where an uninstall stands.
struct UninstallFlowState {
    /// Looking for the agent helper.
    struct Locating {
        /// Field-wise equality.
        bool operator==(const Locating&) const = default;
    };
    /// The helper's check run is under way.
    struct Checking {
        std::filesystem::path helper;  ///< the helper being run
        /// Field-wise equality.
        bool operator==(const Checking&) const = default;
    };
    /// No usable helper was found.
    struct HelperUnusable {
        std::optional<int> highestVersion;  ///< the highest version a copy reported, if any ran
        /// Field-wise equality.
        bool operator==(const HelperUnusable&) const = default;
    };
    /// The check found what keeps the uninstall from going ahead.
    struct Blocked {
        std::filesystem::path helper;  ///< the helper that was run
        std::vector<UninstallBlocker> blockers;  ///< what stands in the way
        /// Field-wise equality.
        bool operator==(const Blocked&) const = default;
    };
    /// A helper run failed.
    struct Failed {
        std::string message;  ///< what went wrong
        UninstallPhase phase = UninstallPhase::check;  ///< during which run
        /// Field-wise equality.
        bool operator==(const Failed&) const = default;
    };
    /// The check passed; the user is asked to confirm the plan.
    struct Confirming {
        UninstallPlan plan;  ///< what the uninstall will do
        /// Field-wise equality.
        bool operator==(const Confirming&) const = default;
    };
    /// The real run is under way.
    struct Uninstalling {
        UninstallPlan plan;  ///< what it does
        /// Field-wise equality.
        bool operator==(const Uninstalling&) const = default;
    };
    /// The uninstall finished.
    struct Completed {
        std::vector<std::string> notes;  ///< what the helper reported
        std::vector<std::string> warnings;  ///< what the user should know
        /// Field-wise equality.
        bool operator==(const Completed&) const = default;
    };

    /// The state.
    std::variant<Checking, HelperUnusable, Blocked, Failed, Confirming, Uninstalling, Completed, Locating> value;

    bool isWorking() const;   ///< locating, checking, uninstalling
    bool canRetry() const;    ///< blocked, failed
    bool canOverride() const;  ///< blocked by a non-empty list of overridable blockers only

    /// Field-wise equality.
    bool operator==(const UninstallFlowState&) const = default;
};

}  // namespace zendrova
