#pragma once


#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zendrova {

/// A reason the agent helper gives for not removing its integrations.
struct UninstallBlocker {
    std::string kind;               ///< what kind of blocker, as the helper names it; required
    std::optional<std::string> id;  ///< a value of another type reads as absent
    std::string detail;             ///< the helper's explanation; required
    bool overridable = false;       ///< a value of another type reads as false

    /// Field-wise equality.
    bool operator==(const UninstallBlocker&) const = default;
};

/// The step at which the agent helper's uninstall stopped.
struct UninstallStepError {
    std::string step;     ///< the step that failed
    std::string message;  ///< what went wrong there

    /// Field-wise equality.
    bool operator==(const UninstallStepError&) const = default;
};

/// The one-line JSON report the agent helper prints on standard output.
struct UninstallReport {
    bool ok = false;                           ///< whether the run succeeded; required
    std::optional<bool> check{};               ///< whether this was a check run; absent when not said
    std::vector<UninstallBlocker> blockers{};  ///< reasons not to uninstall; empty when none
    std::vector<std::string> notes{};          ///< texts for the user; empty when none
    std::optional<UninstallStepError> error{};  ///< a value that does not decode reads as absent

    /// Absent unless the whole output, trimmed, is one line holding the report.
    static std::optional<UninstallReport> decode(std::string_view standardOutput);
    /// Field-wise equality.
    bool operator==(const UninstallReport&) const = default;
};

}  // namespace zendrova
