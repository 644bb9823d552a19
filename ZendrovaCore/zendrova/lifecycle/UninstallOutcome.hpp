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
    struct Completed {
        std::vector<std::string> notes;
        /// Field-wise equality.
        bool operator==(const Completed&) const = default;
    };
    struct Blocked {
        std::vector<UninstallBlocker> blockers;
        /// Field-wise equality.
        bool operator==(const Blocked&) const = default;
    };
    struct Failed {
        std::string message;
        /// Field-wise equality.
        bool operator==(const Failed&) const = default;
    };

    std::variant<Completed, Blocked, Failed> value;

    /// `check` is true for the check run and false for the real run.
    static UninstallOutcome classify(std::int32_t exitCode, std::string_view standardOutput,
                                     std::string_view standardError, bool check);

    /// Field-wise equality.
    bool operator==(const UninstallOutcome&) const = default;
};

}  // namespace zendrova
