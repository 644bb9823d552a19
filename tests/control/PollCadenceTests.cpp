/*
 * Checks the decisions a poll loop takes from daemon health: how long to pause, whether a result
 * counts as news, and how an uptime reading ages between polls. Two builders make the DaemonHealth
 * values that the tables feed to PollCadence and PollPublication. PollPublication remembers what
 * it was last offered, so its steps share one object and their order matters, while the rows of
 * the other tables stand alone. UptimeSample takes the current time as an argument, so its cases
 * run without sleeping.
 */
#include "zendrova/control/PollCadence.hpp"
#include "zendrova/control/PollPublication.hpp"
#include "zendrova/control/UptimeSample.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zendrova {
namespace {

// The peer ID is the same in every status built here, so two results can differ only in the
// connection flag and the uptime, given in milliseconds.
StatusInfo statusOf(bool connected, std::uint64_t uptimeMs = 1'000) {
    StatusInfo status;
    status.peerID = "self";
    status.connected = connected;
    status.uptimeMs = uptimeMs;
    return status;
}

// An empty status still makes a healthy result, one where the daemon answered without a status.
// peerIDs is taken by value so that its strings can be moved into the entries; nothing but the ID
// is set on each peer.
DaemonHealth healthyWith(std::optional<StatusInfo> status, std::vector<std::string> peerIDs = {},
                         bool rendezvousLive = true) {
    PollSnapshot snapshot{std::move(status), {}, rendezvousLive};
    for (auto& id : peerIDs) {
        PeerEntry peer;
        peer.peerID = std::move(id);
        snapshot.peers.push_back(std::move(peer));
    }
    return DaemonHealth::healthy(std::move(snapshot));
}

// Twelve seconds needs everything at once: a healthy result, a status that says connected, and
// neither view open. The other rows each break one condition of "nobody looking" and fall back to
// two seconds.
TEST(PollCadence, RelaxesOnlyForAHealthyConnectedDaemonNobodyWatches) {
    constexpr std::chrono::nanoseconds twoSeconds = std::chrono::seconds(2);
    constexpr std::chrono::nanoseconds twelveSeconds = std::chrono::seconds(12);
    const auto connected = healthyWith(statusOf(true));
    const struct {
        const char* name;
        bool panelVisible;
        bool viewerOpen;
        DaemonHealth health;
        std::chrono::nanoseconds expected;
    } cases[] = {
        {"panel visible", true, false, connected, twoSeconds},
        {"viewer open", false, true, connected, twoSeconds},
        {"nobody looking", false, false, connected, twelveSeconds},
        {"not connected", false, false, healthyWith(statusOf(false)), twoSeconds},
        {"no status", false, false, healthyWith(std::nullopt), twoSeconds},
        {"unconfirmed", false, false, DaemonHealth::unconfirmed(), twoSeconds},
        {"failing", false, false, DaemonHealth::failing("timed out"), twoSeconds},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PollCadence::nanoseconds(c.panelVisible, c.viewerOpen, c.health), c.expected) << c.name;
    }
}

TEST(PollSnapshot, PartialRosterAndContentIgnoringUptime) {
    EXPECT_FALSE(PollSnapshot{}.peerRosterIsPartial());
    EXPECT_FALSE((PollSnapshot{std::nullopt, {}, false}.peerRosterIsPartial()));
    // The roster is partial only when there is a status and the rendezvous is not live. Without a
    // status, as in the two checks above, the same flag does not make it partial.
    EXPECT_TRUE((PollSnapshot{statusOf(true), {}, false}.peerRosterIsPartial()));
    EXPECT_FALSE((PollSnapshot{statusOf(true), {}, true}.peerRosterIsPartial()));

    const PollSnapshot base{statusOf(true, 1'000), {}, true};
    auto laterUptime = base;
    laterUptime.status->uptimeMs = 9'000;
    EXPECT_TRUE(base.hasSameContent(laterUptime));
    // Equality still sees the uptime, so == cannot stand in for hasSameContent.
    EXPECT_NE(base, laterUptime);
    // Copied from laterUptime, so both uptime and connected differ from base: ignoring the one
    // must not hide a change in the other.
    auto otherStatus = laterUptime;
    otherStatus.status->connected = false;
    EXPECT_FALSE(base.hasSameContent(otherStatus));
    auto noStatus = base;
    noStatus.status.reset();
    EXPECT_FALSE(base.hasSameContent(noStatus));
    auto notLive = base;
    notLive.rendezvousLive = false;
    EXPECT_FALSE(base.hasSameContent(notLive));
    auto morePeers = base;
    morePeers.peers.emplace_back();
    EXPECT_FALSE(base.hasSameContent(morePeers));
}

// Uptime alone is news only when it goes down: 1,000 to 5,000 ms stays silent, 5,000 to 200 ms is
// published. Failures are compared by message, so A after A is silent and B after A is published.
TEST(PollPublication, PublishesChangesButNotTheTickingUptime) {
    // Each step offers a health; the expected answer depends on everything offered before.
    const struct {
        const char* name;
        DaemonHealth health;
        bool publish;
    } steps[] = {
        {"first value", healthyWith(statusOf(true, 1'000), {"a"}), true},
        {"uptime advanced only", healthyWith(statusOf(true, 5'000), {"a"}), false},
        {"daemon restarted", healthyWith(statusOf(true, 200), {"a"}), true},
        {"same again", healthyWith(statusOf(true, 200), {"a"}), false},
        {"new peer", healthyWith(statusOf(true, 300), {"a", "b"}), true},
        {"rendezvous dropped", healthyWith(statusOf(true, 400), {"a", "b"}, false), true},
        {"status changed", healthyWith(statusOf(false, 500), {"a", "b"}, false), true},
        {"status gone", healthyWith(std::nullopt, {"a", "b"}, false), true},
        {"still no status", healthyWith(std::nullopt, {"a", "b"}, false), false},
        {"failing A", DaemonHealth::failing("A"), true},
        {"failing A again", DaemonHealth::failing("A"), false},
        {"failing B", DaemonHealth::failing("B"), true},
        {"unconfirmed", DaemonHealth::unconfirmed(), true},
        {"unconfirmed again", DaemonHealth::unconfirmed(), false},
        {"healthy again", healthyWith(statusOf(true, 600)), true},
        {"unconfirmed after healthy", DaemonHealth::unconfirmed(), true},
    };
    PollPublication publication;
    EXPECT_FALSE(publication.previous);
    for (const auto& step : steps) {
        EXPECT_EQ(publication.shouldPublish(step.health), step.publish) << step.name;
        // previous takes the offered health even when the answer was no, so the next step is
        // measured against the latest uptime, not the last published one.
        EXPECT_EQ(publication.previous, step.health) << step.name;
    }
}

// The text shows the sampled uptime plus the time since: 59,000 ms read 1,500 ms later is 60,500
// ms, shown as 00:01:00. A time before the sample adds nothing, and a sum beyond 64 bits stays at
// the largest value instead of wrapping round to a small one.
TEST(UptimeSample, TicksOnFromTheSampleAndSaturates) {
    using namespace std::chrono_literals;
    using TimePoint = UptimeSample::TimePoint;
    const TimePoint sampled = TimePoint{} + 1'000'000h;
    constexpr auto largest = std::numeric_limits<std::uint64_t>::max();
    const struct {
        const char* name;
        UptimeSample sample;
        TimePoint at;
        std::string expected;
    } cases[] = {
        {"at sampling", {59'000, sampled}, sampled, "00:00:59"},
        {"1.5 s later", {59'000, sampled}, sampled + 1500ms, "00:01:00"},
        {"before sampling", {59'000, sampled}, sampled - 5s, "00:00:59"},
        {"a day later", {0, sampled}, sampled + 24h + 1s, "1d 00:00:01"},
        {"largest sample", {largest, sampled}, sampled + 1h, StatusInfo::formatUptime(largest)},
        {"elapsed past the clock's range", {1, TimePoint::min()}, TimePoint::max(),
         StatusInfo::formatUptime(static_cast<std::uint64_t>(
             std::chrono::duration<double, std::milli>(TimePoint::max().time_since_epoch()).count() * 2))},
        {"clock's range backwards", {7'000, TimePoint::max()}, TimePoint::min(), "00:00:07"},
    };
    // The row from min() to max() spans about twice what max() covers, more than the clock's own
    // signed duration can hold, so its expected value is worked out in double.
    for (const auto& c : cases) {
        EXPECT_EQ(c.sample.text(c.at), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace zendrova
