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
    struct Locating {
        /// Field-wise equality.
        bool operator==(const Locating&) const = default;
    };
    struct Checking {
        std::filesystem::path helper;
        /// Field-wise equality.
        bool operator==(const Checking&) const = default;
    };
    struct HelperUnusable {
        std::optional<int> highestVersion;
        /// Field-wise equality.
        bool operator==(const HelperUnusable&) const = default;
    };
    struct Blocked {
        std::filesystem::path helper;
        std::vector<UninstallBlocker> blockers;
        /// Field-wise equality.
        bool operator==(const Blocked&) const = default;
    };
    struct Failed {
        std::string message;
        UninstallPhase phase = UninstallPhase::check;
        /// Field-wise equality.
        bool operator==(const Failed&) const = default;
    };
    struct Confirming {
        UninstallPlan plan;
        /// Field-wise equality.
        bool operator==(const Confirming&) const = default;
    };
    struct Uninstalling {
        UninstallPlan plan;
        /// Field-wise equality.
        bool operator==(const Uninstalling&) const = default;
    };
    struct Completed {
        std::vector<std::string> notes;
        std::vector<std::string> warnings;
        /// Field-wise equality.
        bool operator==(const Completed&) const = default;
    };

    std::variant<Checking, HelperUnusable, Blocked, Failed, Confirming, Uninstalling, Completed, Locating> value;

    bool isWorking() const;   ///< locating, checking, uninstalling
    bool canRetry() const;    ///< blocked, failed
    bool canOverride() const; // blocked by a non-empty list of overridable blockers only

    /// Field-wise equality.
    bool operator==(const UninstallFlowState&) const = default;
};

}  // namespace zendrova
