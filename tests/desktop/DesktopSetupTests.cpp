/*
 * Checks, mostly by table, how the sharing setting, the application's own permissions and an
 * optional daemon report combine into a state per permission, one summary and at most one
 * permission to offer. Small builders make the daemon reports, and one parameterized test feeds
 * the rows through DesktopSetup. The remaining tests cover the access levels that count as
 * sharing, the text and actionability of the summaries, and the copying of a daemon's status into
 * a report.
 */
#include "zendrova/desktop/DesktopSetup.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace zendrova {
namespace {

using State = DesktopGrantState;
using Summary = DesktopSummary;

constexpr DesktopGrants none{};
constexpr DesktopGrants both{.screenRecording = true, .accessibility = true};
constexpr DesktopGrants screenOnly{.screenRecording = true};
constexpr DesktopGrants accessibilityOnly{.accessibility = true};

DesktopDaemonReport serving(DesktopGrants grants, bool control) {
    return {.serving = true, .control = control, .grants = grants};
}
DesktopDaemonReport idle(DesktopGrants grants = none) { return {.grants = grants}; }
// One flag sets both serving and control, so the rows have no privileged daemon that serves
// without control.
DesktopDaemonReport privileged(DesktopGrants grants, bool isServing) {
    return {.serving = isServing, .control = isServing, .grants = grants, .privileged = true};
}

// Rows fill this by position, inputs first and expected results after, so adding or moving a field
// means changing the rows too.
struct SetupCase {
    // gtest takes this as the test's suffix, so it must be unique and hold only letters, digits
    // and underscores.
    std::string name;
    bool sharing;
    DesktopGrants app;
    std::optional<DesktopDaemonReport> daemon;
    // Expected to be needsRestart where the application holds the permission but the serving
    // daemon does not, and missing where neither does. For example, app both with serving(none,
    // false) gives needsRestart, while app none with serving(both, true) gives granted.
    State screenRecording;
    // Empty while sharing is off. If a daemon serves without control, the application's grant
    // decides instead of the daemon's: screenOnly with serving(both, false) gives missing, and
    // both with serving(screenOnly, false) gives granted. With control, that second pair gives
    // needsRestart.
    std::optional<State> accessibility;
    // Precedence shows where several answers would fit: off wins over a root daemon, a root daemon
    // over missing grants, and missing Screen Recording over an Accessibility that needs a
    // restart. A serving daemon without control gives restartRequired when the application holds
    // both grants, but viewOnly when it lacks Accessibility.
    Summary summary;
    // Not simply the missing permission: restartRequired and rootDaemon rows expect Screen
    // Recording even when it is already granted, viewOnly expects Accessibility, and off and ready
    // expect nothing.
    std::optional<DesktopGrant> offer;
};

class DesktopSetupTest : public testing::TestWithParam<SetupCase> {};

TEST_P(DesktopSetupTest, DecidesStatesSummaryAndOffer) {
    const auto& c = GetParam();
    PeerSettings settings("work");
    settings.desktopAccess = c.sharing ? AccessLevel::member : AccessLevel::off;

    const DesktopSetup setup(settings, c.app, c.daemon);

    EXPECT_EQ(setup.screenRecording, c.screenRecording);
    EXPECT_EQ(setup.accessibility, c.accessibility);
    EXPECT_EQ(setup.summary, c.summary);
    EXPECT_EQ(setup.grantToOffer(), c.offer);
    // A restart must apply to restartRequired alone: a rootDaemon row fails if this returns true,
    // although its note also speaks of restarting.
    EXPECT_EQ(setup.restartApplies(), c.summary == Summary::restartRequired);
}

constexpr auto SR = DesktopGrant::screenRecording;
constexpr auto AX = DesktopGrant::accessibility;

INSTANTIATE_TEST_SUITE_P(
    Grants, DesktopSetupTest,
    testing::Values(
        // Sharing off: only Screen Recording is judged, the same way as when sharing is on.
        SetupCase{"offNothingHeld", false, none, std::nullopt, State::missing, std::nullopt, Summary::off, std::nullopt},
        SetupCase{"offAppHoldsBoth", false, both, std::nullopt, State::granted, std::nullopt, Summary::off, std::nullopt},
        SetupCase{"offDaemonWithoutGrant", false, both, serving(none, false), State::needsRestart, std::nullopt,
                  Summary::off, std::nullopt},
        SetupCase{"offPrivilegedDaemon", false, both, privileged(none, true), State::needsRestart, std::nullopt,
                  Summary::off, std::nullopt},

        // No daemon, or one that does not serve: the application's grants decide.
        SetupCase{"noDaemonAppHoldsBoth", true, both, std::nullopt, State::granted, State::granted, Summary::ready,
                  std::nullopt},
        SetupCase{"noDaemonNothingHeld", true, none, std::nullopt, State::missing, State::missing,
                  Summary::screenRecordingMissing, SR},
        SetupCase{"noDaemonNoScreenRecording", true, accessibilityOnly, std::nullopt, State::missing, State::granted,
                  Summary::screenRecordingMissing, SR},
        SetupCase{"noDaemonNoAccessibility", true, screenOnly, std::nullopt, State::granted, State::missing,
                  Summary::viewOnly, AX},
        SetupCase{"idleDaemonIgnored", true, both, idle(none), State::granted, State::granted, Summary::ready,
                  std::nullopt},
        SetupCase{"idleDaemonNoAccessibility", true, screenOnly, idle(both), State::granted, State::missing,
                  Summary::viewOnly, AX},

        // A serving daemon's own grants decide.
        SetupCase{"servingWithoutGrantsOrControl", true, both, serving(none, false), State::needsRestart,
                  State::granted, Summary::restartRequired, SR},
        SetupCase{"servingNeitherHolds", true, accessibilityOnly, serving(none, true), State::missing, State::needsRestart,
                  Summary::screenRecordingMissing, SR},
        SetupCase{"servingDaemonHoldsWhatAppLacks", true, none, serving(both, true), State::granted, State::granted,
                  Summary::ready, std::nullopt},
        SetupCase{"servingViewOnly", true, screenOnly, serving(screenOnly, true), State::granted, State::missing,
                  Summary::viewOnly, AX},
        SetupCase{"servingAccessibilityNeedsRestart", true, both, serving(screenOnly, true), State::granted,
                  State::needsRestart, Summary::restartRequired, SR},
        SetupCase{"servingWithoutControl", true, both, serving(screenOnly, false), State::granted, State::granted,
                  Summary::restartRequired, SR},
        SetupCase{"servingWithoutControlNoAccessibility", true, screenOnly, serving(both, false), State::granted,
                  State::missing, Summary::viewOnly, AX},
        SetupCase{"servingReady", true, both, serving(both, true), State::granted, State::granted, Summary::ready,
                  std::nullopt},

        // A root daemon outranks every grant.
        SetupCase{"privilegedWithEverything", true, both, privileged(both, true), State::granted, State::granted,
                  Summary::rootDaemon, SR},
        SetupCase{"privilegedWithNothing", true, none, privileged(none, true), State::missing, State::missing,
                  Summary::rootDaemon, SR},
        SetupCase{"privilegedIdle", true, both, privileged(none, false), State::granted, State::granted,
                  Summary::rootDaemon, SR}),
    [](const auto& info) { return info.param.name; });

TEST(DesktopSetup, EveryAccessLevelButOffSharesTheScreen) {
    for (const auto level : {AccessLevel::owner, AccessLevel::admin, AccessLevel::member}) {
        PeerSettings settings("work");
        settings.desktopAccess = level;
        EXPECT_EQ(DesktopSetup(settings, both, std::nullopt).summary, Summary::ready);
    }
}

struct NoteCase {
    Summary summary;
    // Compared by content, so a change of wording in the note must be made here too; no value
    // means there is no note.
    std::optional<std::string_view> note;
    bool actionable;
};

TEST(DesktopSummary, NotesAndActionability) {
    // The rows tie the two answers together: a summary with a note is actionable and one without
    // is not. A new summary value needs its own row to be checked.
    const NoteCase cases[] = {
        {Summary::off, std::nullopt, false},
        {Summary::rootDaemon,
         "This mesh's daemon is currently running as a root background service (from an older build) — that has no "
         "access to your login session's screen. Restart it to replace it with the unprivileged daemon.",
         true},
        {Summary::screenRecordingMissing, "Screen Recording isn't granted, so there is nothing for peers to see.", true},
        {Summary::restartRequired,
         "Restart Remote Desktop so the daemons sharing this computer's screen pick up your permissions — permissions "
         "reach a process when it starts.",
         true},
        {Summary::viewOnly, "Peers can watch this computer but not control it until Accessibility is granted.", true},
        {Summary::ready, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.summary));
        EXPECT_EQ(note(c.summary), c.note);
        EXPECT_EQ(isActionable(c.summary), c.actionable);
    }
    // The dash is the em dash U+2014, not a hyphen.
    EXPECT_NE(note(Summary::rootDaemon)->find("\xE2\x80\x94"), std::string_view::npos);
    // The search uses the dash's three UTF-8 bytes, so putting a hyphen in both the note and the
    // table above would still fail here.
    EXPECT_NE(note(Summary::restartRequired)->find("\xE2\x80\x94"), std::string_view::npos);
}

TEST(DesktopDaemonReport, ReadsTheDaemonStatus) {
    StatusInfo status;
    status.desktop = true;
    status.desktopControl = false;
    status.desktopScreenRecording = false;
    status.desktopAccessibility = true;
    status.privileged = true;
    status.desktopHosting = true;  // not part of the report
    EXPECT_EQ(DesktopDaemonReport::fromStatus(status),
              (DesktopDaemonReport{.serving = true,
                                   .control = false,
                                   .grants = {.screenRecording = false, .accessibility = true},
                                   .privileged = true}));

    // Starts from a fresh status and sets the two flags that were false above, so a conversion
    // returning a constant for either fails one of the cases. Control is carried over although
    // desktop stays at its default.
    status = {};
    status.desktopControl = true;
    status.desktopScreenRecording = true;
    EXPECT_EQ(DesktopDaemonReport::fromStatus(status),
              (DesktopDaemonReport{.control = true, .grants = {.screenRecording = true}}));
}

}  // namespace
}  // namespace zendrova
