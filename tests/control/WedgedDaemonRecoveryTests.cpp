/*
 * Checks when a silent daemon is judged wedged and how often a restart may follow. isWedged is a
 * plain rule over the presence and the child's age in seconds; shouldRestart also handles a
 * missing child with a pending relaunch, and holds back repeats within the interval given to the
 * constructor. lastAttempt is what it remembers between calls. The time is passed in, so no test
 * has to wait.
 */
#include "zendrova/control/WedgedDaemonRecovery.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace zendrova {
namespace {

using P = DaemonPresence;

const DaemonPresence absent{P::Absent{}};
const DaemonPresence timedOut{P::Failed{ControlError::timedOut()}};
const DaemonPresence notResponding{P::Failed{ControlError::notResponding()}};
const DaemonPresence running{P::Running{StatusInfo{}, 42}};
const DaemonPresence incompatible{P::Incompatible{4}};

// Absence is tolerated until the age reaches 30.0 s, and that value already counts as wedged. A
// timeout is wedged even at age 0, while the remaining presences are not wedged at 100 s.
TEST(WedgedDaemonRecovery, WedgedWhenSilentTooLong) {
    EXPECT_EQ(WedgedDaemonRecovery::startupGrace, 30.0);
    const struct {
        const char* name;
        DaemonPresence presence;
        double childAge;
        bool wedged;
    } cases[] = {
        {"absent within the grace", absent, 29.9, false},
        {"absent at the grace", absent, 30.0, true},
        {"absent long after", absent, 3'600, true},
        {"timed out, young", timedOut, 0, true},
        {"timed out, old", timedOut, 100, true},
        {"not responding", notResponding, 100, false},
        {"daemon error", {P::Failed{ControlError::daemon("busy", 3)}}, 100, false},
        {"running", running, 100, false},
        {"incompatible", incompatible, 100, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WedgedDaemonRecovery::isWedged(c.presence, c.childAge), c.wedged) << c.name;
    }
}

// timedOut is wedged whatever the age, so only the 60 s interval decides here.
TEST(WedgedDaemonRecovery, RestartsAtMostOncePerInterval) {
    using std::chrono::milliseconds;
    const WedgedDaemonRecovery::TimePoint zero{};
    WedgedDaemonRecovery recovery(60);
    const struct {
        int atMs;
        bool restart;
    } steps[] = {{0, true}, {59'000, false}, {59'999, false}, {60'000, true}, {60'001, false}, {130'000, true}};
    std::optional<WedgedDaemonRecovery::TimePoint> last;
    for (const auto& step : steps) {
        const auto now = zero + milliseconds(step.atMs);
        EXPECT_EQ(recovery.shouldRestart(timedOut, 5.0, false, now), step.restart) << step.atMs;
        if (step.restart) {
            last = now;
        }
        // A refusal must leave lastAttempt alone: if the one at 59,000 ms moved it, the restart
        // due at 60,000 ms would be refused as well.
        EXPECT_EQ(recovery.lastAttempt, last) << step.atMs;
    }
    // A clock that went back does not move the last attempt back.
    EXPECT_FALSE(recovery.shouldRestart(timedOut, 5.0, false, zero));
    EXPECT_EQ(recovery.lastAttempt, last);
}

// Without a child, a restart needs both a pending relaunch and an absent daemon. With a child, its
// age and the presence decide, and a pending relaunch does not shorten the grace.
TEST(WedgedDaemonRecovery, DecidesFromChildAgeOrPendingRelaunch) {
    const WedgedDaemonRecovery::TimePoint now{};
    const struct {
        const char* name;
        DaemonPresence presence;
        std::optional<double> childAge;
        bool relaunchPending;
        bool restart;
    } cases[] = {
        {"no child, pending, absent", absent, std::nullopt, true, true},
        {"no child, nothing pending", absent, std::nullopt, false, false},
        {"no child, pending, timed out", timedOut, std::nullopt, true, false},
        {"no child, pending, running", running, std::nullopt, true, false},
        {"child wedged", timedOut, 1.0, false, true},
        {"child absent past grace", absent, 31.0, false, true},
        {"child absent in grace, pending", absent, 10.0, true, false},
        {"child running, pending", running, 100.0, true, false},
    };
    for (const auto& c : cases) {
        // Each row needs a fresh object: all rows share one time, so an earlier restart would
        // block the later ones.
        WedgedDaemonRecovery recovery(60);
        EXPECT_EQ(recovery.shouldRestart(c.presence, c.childAge, c.relaunchPending, now), c.restart) << c.name;
        EXPECT_EQ(recovery.lastAttempt.has_value(), c.restart) << c.name;
    }
}

}  // namespace
}  // namespace zendrova
