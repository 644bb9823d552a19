/*
 * Works out each next step of an uninstall from the current state and the result of the work just
 * done; the caller does that work and keeps the state. The location of the helper leads to a check
 * run, to an unusable helper or straight to confirmation, and afterCheck turns the check's outcome
 * into a plan to confirm or a stop. uninstallAnyway offers a way past some stops, and confirm
 * moves the plan into the real run. afterHelperRun then decides whether to go on, and completed
 * builds the final state from the same plan.
 */
#include "zendrova/lifecycle/UninstallFlow.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace zendrova::UninstallFlow {

namespace {

using State = UninstallFlowState;

constexpr std::string_view leftInPlaceStart =
    "Zendrova's pi, Codex and scheduler integrations were not removed: the agent helper on this computer ";
constexpr std::string_view leftInPlaceEnd = ". They stay in place until you remove them by hand.";
constexpr std::string_view couldNotUse = "couldn't be used or is too old";
constexpr std::string_view tooOld = "is too old";

constexpr std::string_view unknownVersionExplanation =
    "The agent helper on this computer couldn't be used or is too old to remove Zendrova's "
    "pi/Codex/scheduler integrations.";
constexpr std::string_view knownVersionStart = "The agent helper on this computer (version ";
constexpr std::string_view knownVersionEnd =
    ") is too old to remove Zendrova's pi/Codex/scheduler integrations; open an agent session from the "
    "Zendrova iPhone app to update it, then try again.";
constexpr std::string_view anywaySentence = " Uninstall Anyway leaves those integrations in place.";

// logo, rlgo, rrst, rsdn, rest, shut.
constexpr std::array<std::uint32_t, 6> systemQuitReasons = {0x6C6F676F, 0x726C676F, 0x72727374,
                                                            0x7273646E, 0x72657374, 0x73687574};

}  // namespace

State afterLocating(const AgentHelperLocation& location) {
    if (const auto* found = std::get_if<AgentHelperLocation::Found>(&location.value)) {
        return {State::Checking{found->location}};
    }
    // The highest version travels with the state into the plan, where completed later uses it to
    // word its warning.
    if (const auto* unusable = std::get_if<AgentHelperLocation::Unusable>(&location.value)) {
        return {State::HelperUnusable{unusable->highestVersion}};
    }
    // With no helper there is nothing to check, so the flow goes straight to confirmation, and the
    // plan records why the helper is skipped.
    return {State::Confirming{UninstallPlan{std::nullopt, false, UninstallPlan::NotFound{}}}};
}

State afterCheck(const std::filesystem::path& helper, const UninstallOutcome& outcome) {
    if (std::holds_alternative<UninstallOutcome::Completed>(outcome.value)) {
        return {State::Confirming{UninstallPlan{helper, false, std::nullopt}}};
    }
    if (const auto* blocked = std::get_if<UninstallOutcome::Blocked>(&outcome.value)) {
        return {State::Blocked{helper, blocked->blockers}};
    }
    // Failed is the alternative left after the two tests above; std::get would throw for anything
    // else. The phase tells this failure from one in the real run.
    return {State::Failed{std::get<UninstallOutcome::Failed>(outcome.value).message, UninstallPhase::check}};
}

std::optional<State> uninstallAnyway(const State& from) {
    if (const auto* blocked = std::get_if<State::Blocked>(&from.value)) {
        // A single blocker that is not overridable, or an empty list, refuses the request and
        // leaves the caller's state as it was.
        if (!from.canOverride()) {
            return std::nullopt;
        }
        // The helper stays in the plan and the flag set to true records the override; the other
        // plans built here set it to false.
        return State{State::Confirming{UninstallPlan{blocked->helper, true, std::nullopt}}};
    }
    if (const auto* unusable = std::get_if<State::HelperUnusable>(&from.value)) {
        // Here the plan has no helper at all, so the uninstall goes on without one and the skip
        // reason is kept for the final warning.
        return State{State::Confirming{
            UninstallPlan{std::nullopt, false, UninstallPlan::Unusable{unusable->highestVersion}}}};
    }
    return std::nullopt;
}

std::optional<State> confirm(const State& from) {
    if (const auto* confirming = std::get_if<State::Confirming>(&from.value)) {
        return State{State::Uninstalling{confirming->plan}};
    }
    return std::nullopt;
}

HelperRunDecision afterHelperRun(const std::filesystem::path& helper, const UninstallOutcome& outcome) {
    if (const auto* completed = std::get_if<UninstallOutcome::Completed>(&outcome.value)) {
        return {HelperRunDecision::Proceed{completed->notes}};
    }
    if (const auto* blocked = std::get_if<UninstallOutcome::Blocked>(&outcome.value)) {
        // The real run can still be blocked after a passed check, and it then leads to the same
        // state as a blocked check.
        return {HelperRunDecision::Stop{State{State::Blocked{helper, blocked->blockers}}}};
    }
    return {HelperRunDecision::Stop{
        State{State::Failed{std::get<UninstallOutcome::Failed>(outcome.value).message, UninstallPhase::run}}}};
}

State completed(const UninstallPlan& plan, std::vector<std::string> notes, std::vector<std::string> warnings) {
    if (plan.skipped) {
        // Only an unusable helper adds the warning, after those the caller passed in; a helper
        // that was not found adds none. A known version gives "is too old", an unknown one the
        // vaguer wording.
        if (const auto* unusable = std::get_if<UninstallPlan::Unusable>(&*plan.skipped)) {
            warnings.push_back(std::string(leftInPlaceStart) +
                               std::string(unusable->highestVersion ? tooOld : couldNotUse) +
                               std::string(leftInPlaceEnd));
        }
    }
    return {State::Completed{std::move(notes), std::move(warnings)}};
}

std::string tooOldExplanation(std::optional<int> version) {
    if (!version) {
        return std::string(unknownVersionExplanation) + std::string(anywaySentence);
    }
    return std::string(knownVersionStart) + std::to_string(*version) + std::string(knownVersionEnd) +
           std::string(anywaySentence);
}

// No state means no uninstall in progress, so quitting is not deferred.
bool defersQuit(const std::optional<UninstallFlowState>& state) { return state && state->isWorking(); }

// A quit without a reason counts as an ordinary one.
bool isSystemQuit(std::optional<std::uint32_t> reason) {
    return reason && std::find(systemQuitReasons.begin(), systemQuitReasons.end(), *reason) != systemQuitReasons.end();
}

}  // namespace zendrova::UninstallFlow
