/*
 * Drives the uninstall flow as functions from one value to the next: a helper location or an
 * outcome goes in, a new state comes out and is compared by value. The path runs from locating
 * over checking to confirming, then uninstalling and completed, with blocked, failed and unusable
 * as side exits. A plan travels inside the confirming and uninstalling states, so an early
 * decision, such as skipping the helper, still shapes the final warnings.
 */
#include "zendrova/lifecycle/UninstallFlow.hpp"

#include <gtest/gtest.h>

namespace zendrova {
namespace {

using State = UninstallFlowState;
using namespace UninstallFlow;

const std::filesystem::path helper = "/home/ada/.zendrova/coop/pi/extension/zendrova-helper";
// The last flag tells whether the user may go on regardless. Mixing this blocker with the firm one
// below shows that a single firm blocker is enough to withhold the override.
const UninstallBlocker overridable{"scheduler", "job", "a job runs", true};
const UninstallBlocker firm{"pi", std::nullopt, "a session is open", false};

State confirming(UninstallPlan plan) { return {State::Confirming{std::move(plan)}}; }

TEST(UninstallFlow, AfterLocatingAndAfterCheck) {
    // The version 300 is not carried on, since Checking is built from the path alone. An unusable
    // helper keeps its version, or the lack of one, because the later explanation and warning
    // differ by it.
    EXPECT_EQ(afterLocating({AgentHelperLocation::Found{helper, 300}}), (State{State::Checking{helper}}));
    EXPECT_EQ(afterLocating({AgentHelperLocation::Unusable{271}}), State{State::HelperUnusable{271}});
    EXPECT_EQ(afterLocating({AgentHelperLocation::Unusable{}}), State{State::HelperUnusable{}});
    EXPECT_EQ(afterLocating({AgentHelperLocation::NotFound{}}),
              confirming({std::nullopt, false, UninstallPlan::NotFound{}}));

    // A completed check leads to confirmation with the override flag off, and its note does not
    // reach the plan. A failure is tagged with the phase, which tells it apart from the same
    // failure in the real run further down.
    EXPECT_EQ(afterCheck(helper, {UninstallOutcome::Completed{{"dropped"}}}), confirming({helper, false, {}}));
    EXPECT_EQ(afterCheck(helper, {UninstallOutcome::Blocked{{firm}}}), (State{State::Blocked{helper, {firm}}}));
    EXPECT_EQ(afterCheck(helper, {UninstallOutcome::Failed{"boom"}}),
              (State{State::Failed{"boom", UninstallPhase::check}}));
}

TEST(UninstallFlow, OverrideAndConfirmOnlyWhereAllowed) {
    struct Case {
        const char* name;
        State from;
        std::optional<State> anyway;
        std::optional<State> confirmed;
    };
    const UninstallPlan plan{helper, false, {}};
    // An empty result means the step is refused from that state. Two overridable blockers give a
    // plan with the flag set to true, one firm blocker among them gives nothing, and so does an
    // empty list, although a bare all-of test would accept it. For an unusable helper the plan has
    // no path and the flag stays false, but it records the reason with the version, such as 271.
    const Case cases[] = {
        {"blocked, all overridable", {State::Blocked{helper, {overridable, overridable}}},
         confirming({helper, true, {}}), std::nullopt},
        {"blocked, one firm", {State::Blocked{helper, {overridable, firm}}}, std::nullopt, std::nullopt},
        {"blocked, none", {State::Blocked{helper, {}}}, std::nullopt, std::nullopt},
        {"unusable with version", {State::HelperUnusable{271}},
         confirming({std::nullopt, false, UninstallPlan::Unusable{271}}), std::nullopt},
        {"unusable without version", {State::HelperUnusable{}},
         confirming({std::nullopt, false, UninstallPlan::Unusable{}}), std::nullopt},
        {"confirming", confirming(plan), std::nullopt, State{State::Uninstalling{plan}}},
        {"locating", {State::Locating{}}, std::nullopt, std::nullopt},
        {"checking", {State::Checking{helper}}, std::nullopt, std::nullopt},
        {"failed", {State::Failed{"x", UninstallPhase::run}}, std::nullopt, std::nullopt},
        {"uninstalling", {State::Uninstalling{plan}}, std::nullopt, std::nullopt},
        {"completed", {State::Completed{{}, {}}}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uninstallAnyway(c.from), c.anyway) << c.name;
        EXPECT_EQ(confirm(c.from), c.confirmed) << c.name;
    }
}

TEST(UninstallFlow, AfterHelperRun) {
    EXPECT_EQ(afterHelperRun(helper, {UninstallOutcome::Completed{{"kept"}}}),
              HelperRunDecision{HelperRunDecision::Proceed{{"kept"}}});
    EXPECT_EQ(afterHelperRun(helper, {UninstallOutcome::Blocked{{firm}}}),
              (HelperRunDecision{HelperRunDecision::Stop{State{State::Blocked{helper, {firm}}}}}));
    EXPECT_EQ(afterHelperRun(helper, {UninstallOutcome::Failed{"boom"}}),
              (HelperRunDecision{HelperRunDecision::Stop{State{State::Failed{"boom", UninstallPhase::run}}}}));
}

TEST(UninstallFlow, CompletedWarnsWhenTheHelperWasSkippedAsUnusable) {
    const std::vector<std::string> notes{"note"};
    const std::vector<std::string> warnings{"earlier"};
    const std::string start =
        "Zendrova's pi, Codex and scheduler integrations were not removed: the agent helper on this computer ";
    const std::string end = ". They stay in place until you remove them by hand.";
    struct Case {
        const char* name;
        std::optional<UninstallPlan::HelperSkip> skipped;
        std::vector<std::string> warnings;
    };
    // Only an unusable helper adds a warning, and it goes behind the earlier ones; a helper that
    // was not found adds none. The version decides the wording but, unlike in the explanation
    // text, the number itself is not printed.
    const Case cases[] = {
        {"not skipped", std::nullopt, warnings},
        {"not found", UninstallPlan::NotFound{}, warnings},
        {"unusable", UninstallPlan::Unusable{}, {"earlier", start + "couldn't be used or is too old" + end}},
        {"too old", UninstallPlan::Unusable{271}, {"earlier", start + "is too old" + end}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(completed({std::nullopt, false, c.skipped}, notes, warnings),
                  (State{State::Completed{notes, c.warnings}}))
            << c.name;
    }
}

TEST(UninstallFlow, TooOldExplanation) {
    EXPECT_EQ(tooOldExplanation(std::nullopt),
              "The agent helper on this computer couldn't be used or is too old to remove Zendrova's "
              "pi/Codex/scheduler integrations. Uninstall Anyway leaves those integrations in place.");
    EXPECT_EQ(tooOldExplanation(3),
              "The agent helper on this computer (version 3) is too old to remove Zendrova's pi/Codex/scheduler "
              "integrations; open an agent session from the Zendrova iPhone app to update it, then try again. "
              "Uninstall Anyway leaves those integrations in place.");
    // The number is printed without digit grouping: 1,234,567 would fail here.
    EXPECT_NE(tooOldExplanation(1234567).find("(version 1234567)"), std::string::npos);
}

TEST(UninstallFlow, StatePredicatesAndQuitting) {
    const UninstallPlan plan{helper, false, {}};
    struct Case {
        const char* name;
        State state;
        bool working, retry, override;
    };
    // Retrying is open to a blocked state whatever its list holds, overriding only when the list
    // is non-empty and free of firm blockers. The unusable state reports no override here although
    // uninstallAnyway accepts it, so canOverride alone does not tell whether that step is
    // possible.
    const Case cases[] = {
        {"locating", {State::Locating{}}, true, false, false},
        {"checking", {State::Checking{helper}}, true, false, false},
        {"uninstalling", {State::Uninstalling{plan}}, true, false, false},
        {"blocked, overridable", {State::Blocked{helper, {overridable}}}, false, true, true},
        {"blocked, firm", {State::Blocked{helper, {overridable, firm}}}, false, true, false},
        {"blocked, empty", {State::Blocked{helper, {}}}, false, true, false},
        {"failed", {State::Failed{"x", UninstallPhase::check}}, false, true, false},
        {"unusable", {State::HelperUnusable{}}, false, false, false},
        {"confirming", confirming(plan), false, false, false},
        {"completed", {State::Completed{}}, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.state.isWorking(), c.working) << c.name;
        EXPECT_EQ(c.state.canRetry(), c.retry) << c.name;
        EXPECT_EQ(c.state.canOverride(), c.override) << c.name;
        EXPECT_EQ(defersQuit(c.state), c.working) << c.name;
    }
    EXPECT_FALSE(defersQuit(std::nullopt));

    for (const std::uint32_t reason : {0x6C6F676Fu, 0x726C676Fu, 0x72727374u, 0x7273646Eu, 0x72657374u, 0x73687574u}) {
        EXPECT_TRUE(isSystemQuit(reason)) << std::hex << reason;
    }
    // 0x73687575 is one above the last accepted value, which shows that a near miss is not taken
    // for a match.
    for (const std::uint32_t reason : {0u, 0x71756974u /* quit */, 0x73687575u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(isSystemQuit(reason)) << std::hex << reason;
    }
    EXPECT_FALSE(isSystemQuit(std::nullopt));
}

}  // namespace
}  // namespace zendrova
