/*
 * Checks the decisions around opening a peer's desktop: what the daemon status allows, whether the
 * view button is hidden, disabled or enabled, how a daemon reply or an exception becomes an
 * outcome, and which outcomes are retried. The capability taken from the status is an input to the
 * button, next to the peer's link, access level and online flag and the user's own role. Refusal
 * codes lead to outcomes, and outcomes alone decide about retrying. Pairing texts and the
 * full-screen key chord are checked separately. The tests share small builders but no mutable
 * state, so they can run in any order.
 */
#include "zendrova/control/ControlError.hpp"
#include "zendrova/desktop/DesktopFullScreenShortcut.hpp"
#include "zendrova/desktop/DesktopOpenOutcome.hpp"
#include "zendrova/desktop/DesktopPairing.hpp"
#include "zendrova/desktop/DesktopViewScreenButton.hpp"

#include "zendrova/common/RawTextCases.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <system_error>

namespace zendrova {
namespace {

using Button = DesktopViewScreenButton;
using Capability = DesktopViewerCapability::Case;
using Outcome = DesktopOpenOutcome::Case;

// A missing status and a status without the desktopViewer flag are different answers. A default
// StatusInfo must count as an outdated daemon, so a daemon that does not report the flag is never
// taken for one that supports viewing.
TEST(DesktopViewerCapability, FollowsTheDaemonStatus) {
    EXPECT_EQ(DesktopViewerCapability(std::nullopt).value, Capability::noStatus);
    StatusInfo status;
    EXPECT_EQ(DesktopViewerCapability(status).value, Capability::daemonOutdated);
    status.desktopViewer = true;
    EXPECT_EQ(DesktopViewerCapability(status).value, Capability::supported);
}

// Builds a peer from just the fields the button decision varies. The peer is online unless a row
// says otherwise, so only the offline row has to pass the last argument.
PeerEntry peer(LinkKind link, std::optional<std::map<std::string, std::string>> access, bool online = true) {
    PeerEntry entry;
    entry.peerID = "PEER";
    entry.link = std::move(link);
    entry.access = std::move(access);
    entry.online = online;
    return entry;
}

// An access map with the desktop key alone; the level is free text, so rows can also pass levels
// the program does not know.
std::map<std::string, std::string> desktopAt(std::string level) { return {{"desktop", std::move(level)}}; }

// The order matters because several conditions can hold at once and only one of them can be shown.
// A link problem is reported even when access would have hidden the button, and the capability
// only picks a text once everything before it has passed.
TEST(DesktopViewScreenButton, DecidesInOrderLinkAccessRoleOnlineCapability) {
    const MemberRole owner = MemberRole::Case::owner;
    const MemberRole admin = MemberRole::Case::admin;
    const MemberRole member = MemberRole::Case::member;
    const Button upgrade{Button::Disabled{"Upgrade Zendrova on this peer"}};
    const Button unavailable{Button::Disabled{"Link unavailable"}};
    const Button hidden{Button::Hidden{}};
    const Button enabled{Button::Enabled{}};
    struct Case {
        std::string name;
        Capability capability;
        PeerEntry peer;
        std::optional<MemberRole> ownRole;
        Button expected;
    };
    // The first row sets two conditions against each other: the link needs an upgrade and there is
    // no access map, and the upgrade text wins over hiding. Later rows fix the role ranking: level
    // "admin" lets an admin in but not a member, and level "owner" keeps an admin out. An unknown
    // level, an unknown role or a missing role hides the button rather than enabling it.
    const std::vector<Case> cases{
        {"needs upgrade, no desktop access", Capability::supported, peer(LinkKind::Case::needsUpgrade, std::nullopt),
         owner, upgrade},
        {"unknown link", Capability::supported, peer(LinkKind::fromRaw("carrier_pigeon"), desktopAt("member")), owner,
         unavailable},
        {"no access map", Capability::supported, peer(LinkKind::Case::direct, std::nullopt), owner, hidden},
        {"empty access map", Capability::supported, peer(LinkKind::Case::direct, std::map<std::string, std::string>{}),
         owner, hidden},
        {"no desktop key", Capability::supported, peer(LinkKind::Case::direct, {{{"shell", "member"}}}), owner, hidden},
        {"desktop off", Capability::supported, peer(LinkKind::Case::direct, desktopAt("off")), owner, hidden},
        {"desktop level unknown", Capability::supported, peer(LinkKind::Case::direct, desktopAt("everyone")), owner,
         hidden},
        {"admin level, member role", Capability::supported, peer(LinkKind::Case::lan, desktopAt("admin")), member,
         hidden},
        {"admin level, admin role", Capability::supported, peer(LinkKind::Case::lan, desktopAt("admin")), admin,
         enabled},
        {"owner level, admin role", Capability::supported, peer(LinkKind::Case::relayed, desktopAt("owner")), admin,
         hidden},
        {"member level, no own role", Capability::supported, peer(LinkKind::Case::direct, desktopAt("member")),
         std::nullopt, hidden},
        {"member level, unknown own role", Capability::supported, peer(LinkKind::Case::direct, desktopAt("member")),
         MemberRole::fromRaw("guest"), hidden},
        {"qualifies but offline", Capability::supported, peer(LinkKind::Case::direct, desktopAt("member"), false),
         member, hidden},
        {"online, no status", Capability::noStatus, peer(LinkKind::Case::none, desktopAt("member")), member,
         Button{Button::Disabled{std::nullopt}}},
        {"online, outdated daemon", Capability::daemonOutdated, peer(LinkKind::Case::direct, desktopAt("member")),
         member, Button{Button::Disabled{"Restart this mesh to update its daemon"}}},
        {"online, supported", Capability::supported, peer(LinkKind::Case::direct, desktopAt("member")), member,
         enabled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Button button(c.capability, c.peer, c.ownRole);
        EXPECT_TRUE(button == c.expected);
        EXPECT_EQ(button.isEnabled(), c.expected == enabled);
        // A disabled button may have no text, as in the row without a status, so reason() is empty
        // there just as it is for hidden and enabled buttons. Only the whole-value comparison
        // above tells those apart.
        const auto* disabled = std::get_if<Button::Disabled>(&c.expected.value);
        EXPECT_EQ(button.reason(), disabled ? disabled->reason : std::nullopt);
    }
}

TEST(DesktopRefusalCode, ListsItsCodesInOrder) {
    std::vector<std::string_view> texts;
    for (const auto code : allCases<DesktopRefusalCode>()) {
        texts.push_back(rawValue(code));
    }
    // These texts are what the daemon's refusals are matched against, and their order is relied on
    // by the next test, which pairs codes with outcomes by position.
    EXPECT_EQ(texts, (std::vector<std::string_view>{"self", "no_session", "direct_only_local", "direct_only_remote",
                                                    "refused", "unreachable", "protocol", "pairing"}));
    // Parsing is case-sensitive and accepts the raw text only. The enumerator protocolViolation
    // has the raw text "protocol", so its own name must not parse.
    EXPECT_EQ(fromRaw<DesktopRefusalCode>("Pairing"), std::nullopt);
    EXPECT_EQ(fromRaw<DesktopRefusalCode>("protocolViolation"), std::nullopt);
}

TEST(DesktopOpenOutcome, EachRefusalCodeNamesTheOutcomeAfterIt) {
    const auto codes = allCases<DesktopRefusalCode>();
    const auto outcomes = allCases<Outcome>();
    // The loop below reads up to index 8 for the eight codes, so the size is asserted first. A
    // thirteenth outcome fails here and prompts a look at the positions.
    ASSERT_EQ(outcomes.size(), 12U);
    // The code at k belongs to the outcome at k + 1: "self" at 0 gives outcome 1, and "pairing" at
    // 7 gives outcome 8. Inserting or moving a value in one enumeration without the other breaks
    // the pairing.
    for (std::size_t k = 0; k < codes.size(); ++k) {
        EXPECT_EQ(DesktopOpenOutcome(codes[k]).value, outcomes[k + 1]) << rawValue(codes[k]);
    }
    // Outcomes have raw texts of their own: the code "self" becomes "selfPeer", and "protocol"
    // becomes "protocolViolation".
    EXPECT_EQ(DesktopOpenOutcome(DesktopRefusalCode::selfPeer).rawValue(), "selfPeer");
    EXPECT_EQ(DesktopOpenOutcome(DesktopRefusalCode::protocolViolation).rawValue(), "protocolViolation");
}

TEST(DesktopOpenOutcome, ClassifiesTheDaemonsReply) {
    using R = ControlResponse;
    struct Case {
        std::string name;
        ControlResponse reply;
        std::optional<Outcome> expected;
    };
    // An info reply is not final and yields no outcome. A refusal with a missing or unknown code
    // is still a refusal, hence unrecognized, while a reply of an unexpected kind means the daemon
    // does not fit this client.
    const std::vector<Case> cases{
        {"ok", {R::Ok{"streaming"}}, Outcome::open},
        {"info", {R::Info{"relaying", "relay://x"}}, std::nullopt},
        {"refused without code", {R::DesktopRefused{std::nullopt, "no"}}, Outcome::unrecognized},
        {"refused, protocol", {R::DesktopRefused{"protocol", "bad"}}, Outcome::protocolViolation},
        {"refused, no_session", {R::DesktopRefused{"no_session", ""}}, Outcome::noSession},
        {"refused, Pairing", {R::DesktopRefused{"Pairing", ""}}, Outcome::unrecognized},
        {"refused, unknown code", {R::DesktopRefused{"busy", ""}}, Outcome::unrecognized},
        {"error", {R::Error{"nope", 3}}, Outcome::daemonIncompatible},
        {"hello", {R::Hello{5}}, Outcome::daemonIncompatible},
        {"unknown kind", {R::Unrecognized{"desktop_ok"}}, Outcome::daemonIncompatible},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = DesktopOpenOutcome::classify(c.reply);
        // This has to be an assertion that stops the test: once both sides agree on having a
        // value, reading c.expected below is valid.
        ASSERT_EQ(outcome.has_value(), c.expected.has_value());
        if (outcome) {
            EXPECT_EQ(outcome->value, *c.expected);
        }
    }
}

TEST(DesktopOpenOutcome, ClassifiesFailures) {
    // The split is whether the daemon answered. An answer that cannot be used means
    // daemonIncompatible, which is not retried; silence or a broken connection means
    // transportLost, which is.
    const std::vector<std::pair<ControlError, Outcome>> control{
        {ControlError::protocolMismatch(4), Outcome::daemonIncompatible},
        {ControlError::daemon("refused", 1), Outcome::daemonIncompatible},
        {ControlError::malformedResponse(), Outcome::daemonIncompatible},
        {ControlError::transport("connect: refused"), Outcome::transportLost},
        {ControlError::notResponding(), Outcome::transportLost},
        {ControlError::connectionClosed(), Outcome::transportLost},
        {ControlError::timedOut(), Outcome::transportLost},
    };
    for (const auto& [error, expected] : control) {
        EXPECT_EQ(DesktopOpenOutcome::classify(error).value, expected) << error.what();
    }
    // Exceptions that are not a ControlError, whatever their type, count as a lost transport.
    EXPECT_EQ(DesktopOpenOutcome::classify(std::system_error(std::make_error_code(std::errc::broken_pipe))).value,
              Outcome::transportLost);
    EXPECT_EQ(DesktopOpenOutcome::classify(std::runtime_error("anything")).value, Outcome::transportLost);
}

TEST(DesktopOpenOutcome, RetriesOnlyTransientOutcomes) {
    const std::set<Outcome> retried{Outcome::noSession, Outcome::unreachable, Outcome::transportLost};
    // Walking every outcome, not just the three in the set, means a newly added one must stay
    // without retry unless it is added to the set as well.
    for (const auto outcome : allCases<Outcome>()) {
        EXPECT_EQ(DesktopOpenOutcome(outcome).retriesAutomatically(), retried.contains(outcome)) << rawValue(outcome);
    }
}

TEST(DesktopPairing, FormatsTwoRandomWordsAsLowerCaseHex) {
    // A generator whose words are known shows the layout: zero-padded, high word first.
    struct Counting {
        using result_type = std::uint64_t;
        // The generator claims the full 64-bit range, so each call stands for one whole word. It
        // holds exactly two words, and a third draw would read past the end of the vector.
        static constexpr result_type min() { return 0; }
        static constexpr result_type max() { return UINT64_MAX; }
        std::vector<result_type> words{0xabcULL, 0xfedcba9876543210ULL};
        std::size_t next = 0;
        result_type operator()() { return words[next++]; }
    } counting;
    // The first word, 0xabc, is padded to sixteen digits and the second follows it, which makes 32
    // digits. Without the padding the length would depend on the value drawn.
    EXPECT_EQ(DesktopPairing::random(counting), "0000000000000abcfedcba9876543210");

    std::mt19937_64 seeded(42);
    const auto reproducible = DesktopPairing::random(seeded);
    // A second generator with the same seed repeats the draws, so equal texts show that the result
    // depends on the generator alone.
    std::mt19937_64 again(42);
    EXPECT_EQ(DesktopPairing::random(again), reproducible);
    EXPECT_TRUE(DesktopPairing::isValid(reproducible));

    // The overload without a generator has no seed to repeat, so only validity and difference can
    // be checked. With 32 hex digits a chance match is negligible.
    const auto first = DesktopPairing::random();
    const auto second = DesktopPairing::random();
    EXPECT_TRUE(DesktopPairing::isValid(first));
    EXPECT_TRUE(DesktopPairing::isValid(second));
    EXPECT_NE(first, second);
}

TEST(DesktopPairing, ValidatesLengthAndAlphabet) {
    const std::string valid = "0123456789abcdef0123456789abcdef";
    EXPECT_TRUE(DesktopPairing::isValid(valid));
    EXPECT_FALSE(DesktopPairing::isValid("0123456789ABCDEF0123456789ABCDEF"));
    EXPECT_FALSE(DesktopPairing::isValid(valid.substr(1)));
    EXPECT_FALSE(DesktopPairing::isValid(valid + "0"));
    EXPECT_FALSE(DesktopPairing::isValid("0123456789abcdeg0123456789abcdef"));
    // The explicit length keeps the NUL in the string, giving 32 characters of which the last is
    // not a hex digit. Built from the literal alone it would have 31 and be rejected for its
    // length instead.
    EXPECT_FALSE(DesktopPairing::isValid(std::string("0123456789abcdef0123456789abcde\0", 32)));
    EXPECT_FALSE(DesktopPairing::isValid(""));
}

TEST(DesktopFullScreenShortcut, NeedsExactlyControlAndCommandWithF) {
    using Flag = DesktopKeyMapper::Flag;
    // Caps Lock and the function flag are ignored, since they may be set without being part of the
    // chord. Shift or Option makes it a different chord, and Command without Control is not
    // enough.
    const auto chord = Flag::control | Flag::command;
    EXPECT_TRUE(DesktopFullScreenShortcut::matches(3, chord));
    EXPECT_TRUE(DesktopFullScreenShortcut::matches(3, chord | Flag::capsLock));
    EXPECT_TRUE(DesktopFullScreenShortcut::matches(3, chord | Flag::function));
    EXPECT_FALSE(DesktopFullScreenShortcut::matches(3, chord | Flag::shift));
    EXPECT_FALSE(DesktopFullScreenShortcut::matches(3, chord | Flag::option));
    EXPECT_FALSE(DesktopFullScreenShortcut::matches(3, Flag::command));
    EXPECT_FALSE(DesktopFullScreenShortcut::matches(4, chord));
}

}  // namespace
}  // namespace zendrova
