/*
 * Follows the helper's answer from printed text to a classified outcome. UninstallReport::decode
 * accepts or refuses the output, UninstallOutcome::classify weighs the exit status, that output,
 * the error text and whether a check was asked for, and AgentHelperCommand::run yields the same
 * kinds of outcome from a real process. The first tests work on strings and tables; the last two
 * run small shell scripts, so they also cover arguments, environment, time limit and death by a
 * signal.
 */
#include "zendrova/lifecycle/AgentHelperCommand.hpp"
#include "zendrova/lifecycle/UninstallOutcome.hpp"
#include "zendrova/lifecycle/UninstallReport.hpp"

#include "fixtures/FakeCompanion.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace zendrova {
namespace {

using namespace std::chrono_literals;
using Failed = UninstallOutcome::Failed;

TEST(UninstallReport, DecodesOnlyAOneLineReport) {
    // The JSON for this report leaves out the second blocker's id and overridable flag, so the
    // expected values here are also the defaults: no id, and not overridable.
    const UninstallReport full{
        .ok = false,
        .check = true,
        .blockers = {{"scheduler", "job-1", "a job is running", true}, {"pi", std::nullopt, "busy", false}},
        .notes = {"n1"},
        .error = UninstallStepError{"launchd", "denied"},
    };
    struct Case {
        const char* name;
        std::string output;
        std::optional<UninstallReport> report;
    };
    // Whitespace around the report is trimmed first, U+2029 included; after that a line feed,
    // U+2028 or U+0085 inside it refuses the text, even within a JSON string. Unknown keys are
    // ignored. An optional blocker field of the wrong type falls back to its default, so id 5
    // becomes no id and "yes" becomes false, and an incomplete error is dropped while the report
    // survives. A wrong type for check, or a blocker without detail, refuses the whole report.
    const Case cases[] = {
        {"everything",
         " \n{\"ok\":false,\"check\":true,\"extra\":1,\"notes\":[\"n1\"],\"error\":{\"step\":\"launchd\",\"message\":"
         "\"denied\"},\"blockers\":[{\"kind\":\"scheduler\",\"id\":\"job-1\",\"detail\":\"a job is running\","
         "\"overridable\":true},{\"kind\":\"pi\",\"detail\":\"busy\"}]}\r\n\u2029",
         full},
        {"defaults", "{\"ok\":true}", UninstallReport{.ok = true}},
        {"lenient blocker fields",
         R"({"ok":true,"blockers":[{"kind":"k","id":5,"detail":"d","overridable":"yes"}]})",
         UninstallReport{.ok = true, .blockers = {{"k", std::nullopt, "d", false}}}},
        {"undecodable error", R"({"ok":false,"error":{"step":"launchd"}})", UninstallReport{.ok = false}},
        {"two lines", "{\"ok\":true}\n{\"ok\":true}", std::nullopt},
        {"line separator inside", "{\"ok\":true,\"notes\":[\"a\u2028b\"]}", std::nullopt},
        {"next line inside", "{\"ok\":true,\"notes\":[\"a\u0085b\"]}", std::nullopt},
        {"blank", " \t\n", std::nullopt},
        {"missing ok", R"({"check":true})", std::nullopt},
        {"blocker without detail", R"({"ok":true,"blockers":[{"kind":"k"}]})", std::nullopt},
        {"check of the wrong type", R"({"ok":true,"check":"yes"})", std::nullopt},
        {"not JSON", "ok", std::nullopt},
        {"not an object", "[true]", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UninstallReport::decode(c.output), c.report) << c.name;
    }
}

TEST(UninstallOutcome, ClassifiesExitStatusAndReport) {
    const UninstallBlocker blocker{"pi", std::nullopt, "session open", false};
    const std::string generic0 = "The agent helper ended without a usable result (exit 0).";
    struct Case {
        const char* name;
        std::int32_t status;
        std::string output;
        std::string error;
        // What the caller asked for. The check key inside the output is what the helper says it
        // did, and the two are compared.
        bool check;
        UninstallOutcome outcome;
    };
    // On exit 0 the report needs ok true and a check key equal to the request; a missing key does
    // not count as false. Exit 1 with an error step is accepted without that key, but not when the
    // key contradicts the request. Exit 2 fails even with an ok report. Exit 3 needs ok false and
    // at least one blocker. Where error text is added, it is the last non-blank line, trimmed: a
    // warning line, a blank line and "   fatal: x  " add "fatal: x", while blank text adds
    // nothing.
    const Case cases[] = {
        {"check completed", 0, R"({"ok":true,"check":true,"notes":["one note"]})", "", true,
         {UninstallOutcome::Completed{{"one note"}}}},
        {"check report for a real run", 0, R"({"ok":true,"check":true,"notes":["one note"]})", "", false,
         {Failed{generic0}}},
        {"no check key", 0, R"({"ok":true,"notes":[]})", "", false, {Failed{generic0}}},
        {"ok false on exit 0", 0, R"({"ok":false,"check":false})", "", false, {Failed{generic0}}},
        {"step stopped", 1, R"({"ok":false,"error":{"step":"launchd","message":"denied"}})", "trailing", false,
         {Failed{"Uninstall stopped at the launchd step: denied"}}},
        {"step stopped, other run", 1, R"({"ok":false,"check":true,"error":{"step":"s","message":"m"}})", "", false,
         {Failed{"The agent helper ended without a usable result (exit 1)."}}},
        {"exit 1 without error", 1, R"({"ok":false,"check":false})", "", false,
         {Failed{"The agent helper ended without a usable result (exit 1)."}}},
        {"not accepted", 2, R"({"ok":true,"check":true})", "usage: zendrova-helper\n  unknown flag\t\n", true,
         {Failed{"The agent helper did not accept the uninstall command. unknown flag"}}},
        {"not accepted, quiet", 2, "", "", true,
         {Failed{"The agent helper did not accept the uninstall command."}}},
        {"blocked", 3, R"({"ok":false,"check":false,"blockers":[{"kind":"pi","detail":"session open"}]})", "",
         false, {UninstallOutcome::Blocked{{blocker}}}},
        {"blocked but ok", 3, R"({"ok":true,"check":false,"blockers":[{"kind":"pi","detail":"session open"}]})",
         "", false, {Failed{"The agent helper ended without a usable result (exit 3)."}}},
        {"blocked without blockers", 3, R"({"ok":false,"check":false,"blockers":[]})", "", false,
         {Failed{"The agent helper ended without a usable result (exit 3)."}}},
        {"stderr tail", 7, "", "warning\n\n   fatal: x  \n", false,
         {Failed{"The agent helper ended without a usable result (exit 7). fatal: x"}}},
        {"negative status", -1, "", " \n\t\n", true,
         {Failed{"The agent helper ended without a usable result (exit -1)."}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UninstallOutcome::classify(c.status, c.output, c.error, c.check), c.outcome) << c.name;
    }
}

TEST(AgentHelperCommand, BuildsTheRunsCommandLinesAndEnvironment) {
    EXPECT_EQ(AgentHelperCommand::checkArguments(), (std::vector<std::string>{"uninstall", "--all", "--check"}));
    EXPECT_EQ(AgentHelperCommand::versionArguments(), std::vector<std::string>{"version"});
    EXPECT_EQ(AgentHelperCommand::runArguments(false), (std::vector<std::string>{"uninstall", "--all"}));
    EXPECT_EQ(AgentHelperCommand::runArguments(true),
              (std::vector<std::string>{"uninstall", "--all", "--force"}));
    // HOME is replaced by the given directory and both ZENDROVA_COOP variables are removed, so the
    // caller's settings for them do not reach the helper. PATH passes through.
    EXPECT_EQ(AgentHelperCommand::environment({{"HOME", "/wrong"},
                                               {"PATH", "/bin"},
                                               {"ZENDROVA_COOP_ROOT", "/coop"},
                                               {"ZENDROVA_COOP_SKIP_LAUNCHD", "1"}},
                                              "/home/ada"),
              (EnvironmentMap{{"HOME", "/home/ada"}, {"PATH", "/bin"}}));
}

// A real agent helper: answers the check, the forced run and the plain run differently,
// and reports the environment it was given.
using AgentHelperRun = test::CompanionTest;

TEST_F(AgentHelperRun, RunsTheRealHelperAndClassifiesItsReport) {
    const auto& home = programs;
    // The script compares its whole argument line, so a missing, extra or reordered argument ends
    // in exit 2. ${NAME-unset} prints unset only for a variable that does not exist; one passed on
    // empty would print nothing and fail the comparison.
    const auto helper = test::writeProgram(home.path() / "zendrova-helper", R"(
case "$*" in
  "uninstall --all --check")
    printf '{"ok":true,"check":true,"notes":["home=%s coop=%s skip=%s"]}\n' "$HOME" "${ZENDROVA_COOP_ROOT-unset}" "${ZENDROVA_COOP_SKIP_LAUNCHD-unset}"
    exit 0 ;;
  "uninstall --all --force")
    printf '{"ok":true,"check":false,"notes":["forced"]}\n'
    exit 0 ;;
  "uninstall --all")
    printf '{"ok":false,"check":false,"blockers":[{"kind":"pi","detail":"open","overridable":true}]}\n'
    exit 3 ;;
esac
echo "unexpected: $*" >&2
exit 2)");
    const EnvironmentMap inherited{{"HOME", "/elsewhere"}, {"ZENDROVA_COOP_ROOT", "/coop"},
                                   {"ZENDROVA_COOP_SKIP_LAUNCHD", "1"}};

    // The two flags after the path are the check and the force: true, false gives "uninstall --all
    // --check", and false, true gives "uninstall --all --force".
    EXPECT_EQ(AgentHelperCommand::run(helper, true, false, inherited, home.path()),
              (UninstallOutcome{UninstallOutcome::Completed{
                  {"home=" + home.path().string() + " coop=unset skip=unset"}}}));
    EXPECT_EQ(AgentHelperCommand::run(helper, false, true, inherited, home.path()),
              (UninstallOutcome{UninstallOutcome::Completed{{"forced"}}}));
    EXPECT_EQ(AgentHelperCommand::run(helper, false, false, inherited, home.path()),
              (UninstallOutcome{UninstallOutcome::Blocked{{{"pi", std::nullopt, "open", true}}}}));

    // The error line is written before the wait, and exec turns the shell itself into the sleep.
    // When the 300 ms run out the process is killed, reported as 128 + 9 (SIGKILL) = 137, and the
    // line already written is kept.
    const auto stuck = test::writeProgram(home.path() / "stuck-helper", "echo still working >&2; exec /bin/sleep 1000");
    EXPECT_EQ(AgentHelperCommand::run(stuck, true, false, inherited, home.path(), 300ms),
              (UninstallOutcome{Failed{"The agent helper ended without a usable result (exit 137). still working"}}));
}

TEST_F(AgentHelperRun, DeathBySignalIsAnAbnormalEndWhateverWasPrinted) {
    const auto& home = programs;
    struct Case {
        const char* body;
        bool check;
        std::string expected;
    };
    // A signal is reported as 128 plus its number: 130 for SIGINT, 131 for SIGQUIT and 129 for
    // SIGHUP. Passing the bare number on would make it look like an ordinary exit status and let
    // the printed report decide the outcome. The ulimit -c 0 keeps SIGQUIT from leaving a core
    // file.
    const Case cases[] = {
        // SIGINT is 2, the status of a refused command.
        {"echo interrupted >&2; kill -INT $$", true,
         "The agent helper ended without a usable result (exit 130). interrupted"},
        // A complete blocked report, then SIGQUIT (3, the status of a blocked run).
        {R"(ulimit -c 0; printf '{"ok":false,"check":false,"blockers":[{"kind":"pi","detail":"open"}]}\n'; kill -QUIT $$)",
         false,
         "The agent helper ended without a usable result (exit 131)."},
        // A complete report and SIGHUP (1, the status of a failed step).
        {R"(printf '{"ok":false,"error":{"step":"launchd","message":"denied"}}\n'; kill -HUP $$)", true,
         "The agent helper ended without a usable result (exit 129)."},
    };
    for (const auto& c : cases) {
        const auto helper = test::writeProgram(home.path() / "dying-helper", c.body);
        EXPECT_EQ(AgentHelperCommand::run(helper, c.check, false, {}, home.path()),
                  (UninstallOutcome{Failed{c.expected}}))
            << c.body;
    }
}

}  // namespace
}  // namespace zendrova
