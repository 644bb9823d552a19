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

// The uninstall flow's transitions and texts, as pure functions of the state.
namespace zendrova::UninstallFlow {

/// What to do after the helper's real uninstall run.
struct HelperRunDecision {
    struct Proceed {
        std::vector<std::string> notes;
        /// Field-wise equality.
        bool operator==(const Proceed&) const = default;
    };
    struct Stop {
        UninstallFlowState state;
        /// Field-wise equality.
        bool operator==(const Stop&) const = default;
    };

    std::variant<Proceed, Stop> value;

    /// Field-wise equality.
    bool operator==(const HelperRunDecision&) const = default;
};

UninstallFlowState afterLocating(const AgentHelperLocation& location);
UninstallFlowState afterCheck(const std::filesystem::path& helper, const UninstallOutcome& outcome);
/// Absent when the state may not be overridden.
std::optional<UninstallFlowState> uninstallAnyway(const UninstallFlowState& from);
/// Absent unless the state is waiting for confirmation.
std::optional<UninstallFlowState> confirm(const UninstallFlowState& from);
HelperRunDecision afterHelperRun(const std::filesystem::path& helper, const UninstallOutcome& outcome);
/// Adds the left-in-place warning when the helper was skipped as unusable.
UninstallFlowState completed(const UninstallPlan& plan, std::vector<std::string> notes,
                             std::vector<std::string> warnings);

std::string tooOldExplanation(std::optional<int> version);
/// True while the flow is working: the application should not quit under it.
bool defersQuit(const std::optional<UninstallFlowState>& state);
/// True for the log-out, restart and shut-down quit reasons.
bool isSystemQuit(std::optional<std::uint32_t> reason);

}  // namespace zendrova::UninstallFlow
