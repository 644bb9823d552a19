/*
 * Checks three pieces of decision logic on plain values, without files or a real clock: the order
 * in which peers are listed, what remains of an edit once a write is done, and when an expired
 * invite is renewed. The order and reconciler functions are static and depend only on their
 * arguments. InviteRenewal keeps state between calls, so its tests depend on the order of the
 * calls, and they pass the time in as an argument.
 */
#include "zendrova/configuration/ConfigWriteReconciler.hpp"
#include "zendrova/configuration/InviteRenewal.hpp"
#include "zendrova/configuration/PeerOrder.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace zendrova {
namespace {

using Names = std::vector<std::string>;

// Saved names come first as far as they are still present, then the others in their given order.
// Saved C, A with present A, B, C gives C, A and then the new B.
TEST(PeerOrderTest, ApplyingKeepsSavedOrderThenNewNames) {
    struct Case {
        Names saved, names, expected;
    };
    const Case cases[] = {
        {{"C", "A"}, {"A", "B", "C"}, {"C", "A", "B"}},
        {{}, {"B", "A"}, {"B", "A"}},
        {{"gone", "A"}, {"A"}, {"A"}},                   // names no longer present are dropped
        {{"A", "A"}, {"B", "A", "B"}, {"A", "B"}},       // duplicates collapse
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PeerOrder::applying(c.saved, c.names), c.expected);
    }
}

// The name is taken out and put back next to the target: moving A before C in A, B, C gives B, A,
// C, and the flag true puts it after C instead.
TEST(PeerOrderTest, MovingPlacesBeforeOrAfterTarget) {
    EXPECT_EQ(PeerOrder::moving("A", "C", false, {"A", "B", "C"}, {}), (Names{"B", "A", "C"}));
    EXPECT_EQ(PeerOrder::moving("A", "C", true, {"A", "B", "C"}, {}), (Names{"B", "C", "A"}));
    // Saved names that are not visible now keep their place in the saved order.
    EXPECT_EQ(PeerOrder::moving("C", "A", false, {"A", "C"}, {"X", "A", "C"}), (Names{"X", "C", "A"}));
    // There is no result when a name is moved onto itself or when either name is not visible. In
    // the last check Z is in the saved order, but that does not make it movable.
    EXPECT_EQ(PeerOrder::moving("A", "A", false, {"A", "B"}, {}), std::nullopt);
    EXPECT_EQ(PeerOrder::moving("A", "Z", false, {"A", "B"}, {}), std::nullopt);
    EXPECT_EQ(PeerOrder::moving("Z", "A", false, {"A", "B"}, {"Z"}), std::nullopt);
}

// An edit stays pending only if the working copy has a value that differs from the one submitted.
// The cached value becomes what was stored in every row, and remainingPending must reach the same
// decision as completedWrite.
TEST(ConfigWriteReconcilerTest, PendingEditFollowsWorkingCopy) {
    using R = ConfigWriteReconciler;
    using Opt = std::optional<std::string>;
    struct Case {
        Opt current, submitted, pending;
    };
    const Case cases[] = {
        {"a", "a", std::nullopt},    // untouched since submission
        {"b", "a", "b"},             // edited again during the write
        {std::nullopt, "a", std::nullopt},
        {"a", std::nullopt, "a"},    // nothing was written
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto done = R::completedWrite<std::string>(c.current, c.submitted, "stored");
        EXPECT_EQ(done.cached, "stored");
        EXPECT_EQ(done.pending, c.pending);
        EXPECT_EQ(R::remainingPending(c.current, c.submitted), c.pending);
    }
}

// The distance is measured from the last granted renewal. After one at 0 s, the expiry at 3 s is
// too soon and the one at 5 s is granted, so exactly five seconds suffice. Measured from the
// refused call it would be only two.
TEST(InviteRenewalTest, ExpiriesCloserThanFiveSecondsAreTooSoon) {
    using namespace std::chrono_literals;
    const InviteRenewal::Clock::time_point start{1000s};
    InviteRenewal close;
    EXPECT_EQ(close.expired(false, start), InviteRenewal::Action::renew);
    EXPECT_EQ(close.expired(false, start + 3s), InviteRenewal::Action::tooSoon);
    // A refused renewal does not move the reference point.
    EXPECT_EQ(close.expired(false, start + 5s), InviteRenewal::Action::renew);

    InviteRenewal apart;
    EXPECT_EQ(apart.expired(false, start), InviteRenewal::Action::renew);
    EXPECT_EQ(apart.expired(false, start + 6s), InviteRenewal::Action::renew);
}

// While a join is pending, an expiry is only remembered. A rejection then triggers the renewal,
// and an approval drops it, as the invite has served its purpose.
TEST(InviteRenewalTest, ExpiryDuringPendingJoinWaitsForDecision) {
    const InviteRenewal::Clock::time_point now{};
    struct Case {
        bool approved;
        InviteRenewal::Action expected;
    };
    for (const auto& c : {Case{false, InviteRenewal::Action::renew}, Case{true, InviteRenewal::Action::none}}) {
        InviteRenewal renewal;
        EXPECT_EQ(renewal.expired(true, now), InviteRenewal::Action::none);
        EXPECT_EQ(renewal.decided(c.approved), c.expected);
        EXPECT_EQ(renewal.decided(false), InviteRenewal::Action::none);  // cleared by the decision
    }
    InviteRenewal renewed;
    renewed.expired(true, now);
    // A renewal made by other means also clears the remembered expiry, so the later rejection does
    // not cause a second one.
    renewed.renewed();
    EXPECT_EQ(renewed.decided(false), InviteRenewal::Action::none);
    // The pending expiry did not count as a renewal.
    EXPECT_EQ(renewed.expired(false, now), InviteRenewal::Action::renew);
}

}  // namespace
}  // namespace zendrova
