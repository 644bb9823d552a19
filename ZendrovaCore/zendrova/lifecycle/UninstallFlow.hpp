#pragma once

#include "zendrova/lifecycle/AgentHelperLocation.hpp"
#include "zendrova/lifecycle/UninstallFlowState.hpp"
#include "zendrova/lifecycle/UninstallOutcome.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

/// The uninstall flow's transitions and texts, as pure functions of the state.
namespace zendrova::UninstallFlow {

/// What to do after the helper's real uninstall run.
struct HelperRunDecision {
    /// The helper finished: go on with the rest of the uninstall.
    struct Proceed {
        std::vector<std::string> notes;  ///< the helper's notes for the user
        /// Field-wise equality.
        bool operator==(const Proceed&) const = default;
    };
    /// The helper was blocked or failed: the flow stops here.
    struct Stop {
        UninstallFlowState state;  ///< the state to show: blocked or failed
        /// Field-wise equality.
        bool operator==(const Stop&) const = default;
    };

    /// The alternative held.
    std::variant<Proceed, Stop> value;

    /// Field-wise equality.
    bool operator==(const HelperRunDecision&) const = default;
};

/// The state once the helper was looked for: checking a found helper, offering to go on without
/// an unusable one, or confirming a plan without a helper when there is none.
UninstallFlowState afterLocating(const AgentHelperLocation& location);
/// The state after the helper's check run: confirming a plan with the helper when the check
/// passed, else blocked or failed.
UninstallFlowState afterCheck(const std::filesystem::path& helper, const UninstallOutcome& outcome);
/// Absent when the state may not be overridden.
std::optional<UninstallFlowState> uninstallAnyway(const UninstallFlowState& from);
/// Absent unless the state is waiting for confirmation.
std::optional<UninstallFlowState> confirm(const UninstallFlowState& from);
/// Whether to go on after the helper's real run.
HelperRunDecision afterHelperRun(const std::filesystem::path& helper, const UninstallOutcome& outcome);
/// Adds the left-in-place warning when the helper was skipped as unusable.
UninstallFlowState completed(const UninstallPlan& plan, std::vector<std::string> notes,
                             std::vector<std::string> warnings);

/// The text shown when the helper is unusable, naming its version when one is known.
std::string tooOldExplanation(std::optional<int> version);
/// True while the flow is working: the application should not quit under it.
bool defersQuit(const std::optional<UninstallFlowState>& state);
/// True for the log-out, restart and shut-down quit reasons.
bool isSystemQuit(std::optional<std::uint32_t> reason);

}  // namespace zendrova::UninstallFlow
