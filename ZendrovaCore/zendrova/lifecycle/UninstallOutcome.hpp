#pragma once

#include "zendrova/lifecycle/UninstallReport.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zendrova {

/// What one run of the agent helper's uninstall (check or real) came to.
struct UninstallOutcome {
    /// The run finished.
    struct Completed {
        std::vector<std::string> notes;  ///< what the helper reported
        /// Field-wise equality.
        bool operator==(const Completed&) const = default;
    };
    /// The run found what keeps the uninstall from going ahead.
    struct Blocked {
        std::vector<UninstallBlocker> blockers;  ///< what stands in the way
        /// Field-wise equality.
        bool operator==(const Blocked&) const = default;
    };
    /// The run failed.
    struct Failed {
        std::string message;  ///< what went wrong
        /// Field-wise equality.
        bool operator==(const Failed&) const = default;
    };

    /// The outcome.
    std::variant<Completed, Blocked, Failed> value;

    /// `check` is true for the check run and false for the real run.
    static UninstallOutcome classify(std::int32_t exitCode, std::string_view standardOutput,
                                     std::string_view standardError, bool check);

    /// Field-wise equality.
    bool operator==(const UninstallOutcome&) const = default;
};

}  // namespace zendrova
