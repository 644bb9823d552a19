/*
 * Checks the records that control replies are made of, apart from any reply line. Text goes
 * through json::parse and then json::read into a record, and for peers back out through toJSON.
 * The tests settle which keys are required, what absent ones default to and how unknown words are
 * treated. They also cover the rules built on those values: who may use a service, how states are
 * labelled and how uptime is shown.
 */
#include "zendrova/control/ControlJson.hpp"
#include "zendrova/control/AccessRecords.hpp"
#include "zendrova/control/DesktopVirtualDisplayStatus.hpp"
#include "zendrova/control/LinkKind.hpp"
#include "zendrova/control/MembersInfo.hpp"
#include "zendrova/control/PeerEntry.hpp"
#include "zendrova/control/RendezvousRecords.hpp"
#include "zendrova/control/StatusInfo.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zendrova {
namespace {

TEST(StatusInfo, FormatsUptime) {
    // Milliseconds are cut off, not rounded: 59,999 shows 59 seconds. Days appear only once there
    // is a full one, so 90,061,000 is one day of 86,400,000 plus 3,661,000, shown as 1d 01:01:01.
    // The day count is not padded or limited, and UINT64_MAX must not overflow on the way.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "00:00:00"},
        {59'999, "00:00:59"},
        {3'599'999, "00:59:59"},
        {86'399'999, "23:59:59"},
        {86'400'000, "1d 00:00:00"},
        {90'061'000, "1d 01:01:01"},
        {360'000'000'000, "4166d 16:00:00"},
        {UINT64_MAX, "213503982334d 14:25:51"},
    };
    for (const auto& [ms, text] : cases) {
        EXPECT_EQ(StatusInfo::formatUptime(ms), text) << ms;
    }
    StatusInfo status;
    status.uptimeMs = 61'000;
    EXPECT_EQ(status.uptime(), "00:01:01");
}

TEST(PeerEntry, MinimalObjectTakesDefaults) {
    const auto peer = json::read<PeerEntry>(json::parse(R"({"peer_id":"p1"})"));
    PeerEntry expected;
    expected.peerID = "p1";
    EXPECT_EQ(peer, expected);
    EXPECT_EQ(peer.link, LinkKind(LinkKind::Case::none));
    // Values that always exist are written even at their defaults, while unset ones such as
    // rtt_ms, role and access are left out. Comparing parsed documents keeps the line break in the
    // literal from mattering.
    EXPECT_EQ(toJSON(peer), json::parse(R"({"peer_id":"p1","display_name":"","online":false,
        "link":"none","in_bytes":0,"out_bytes":0,"device_type":""})"));
}

TEST(PeerEntry, RoundTripsEveryField) {
    // Uses words that no known case has, "warp", "steward" and "someday", to show that reading and
    // writing back loses nothing. The in_bytes value is the largest 64-bit one and would change if
    // it passed through a double.
    const auto text = R"({"peer_id":"p","display_name":"Box","overlay_ip":"100.64.0.2","online":true,
        "link":"warp","rtt_ms":12,"in_bytes":18446744073709551615,"out_bytes":3,"device_type":"laptop",
        "role":"steward","added_by":"q","access":{"shell":"admin","files":"someday"}})";
    const auto peer = json::read<PeerEntry>(json::parse(text));
    EXPECT_EQ(peer.link, LinkKind::other("warp"));
    EXPECT_EQ(peer.role, MemberRole::other("steward"));
    EXPECT_EQ(peer.inBytes, UINT64_MAX);
    EXPECT_EQ(toJSON(peer), json::parse(text));
    EXPECT_EQ(json::read<PeerEntry>(toJSON(peer)), peer);
}

TEST(PeerEntry, RefusesMissingIdAndWrongTypes) {
    // Each text is valid JSON, so the refusal must come from reading the record. 4294967296 is one
    // past the 32-bit limit for rtt_ms. A link of 3 fails because it is not text; an unknown word
    // would have been kept.
    const char* cases[] = {
        R"({"display_name":"x"})",
        R"({"peer_id":7})",
        R"({"peer_id":"p","rtt_ms":4294967296})",
        R"({"peer_id":"p","in_bytes":-1})",
        R"({"peer_id":"p","link":3})",
        R"({"peer_id":"p","access":{"shell":1}})",
        R"({"peer_id":"p","access":["shell"]})",
        R"(["p"])",
    };
    for (const char* text : cases) {
        EXPECT_THROW(json::read<PeerEntry>(json::parse(text)), json::DecodeError) << text;
    }
}

TEST(LinkKind, PermitsServicesAndKeepsUnknownText) {
    // Case matters: "DIRECT" is treated as an unknown kind, and unknown kinds do not permit
    // services.
    const std::pair<const char*, bool> cases[] = {
        {"direct", true}, {"lan", true}, {"relayed", true}, {"none", true},
        {"needs_upgrade", false}, {"carrier_pigeon", false}, {"DIRECT", false},
    };
    for (const auto& [text, permits] : cases) {
        const auto kind = LinkKind::fromRaw(text);
        EXPECT_EQ(kind.permitsServices(), permits) << text;
        EXPECT_EQ(kind.rawValue(), text);
    }
    // needs_upgrade refuses services just as unknown text does, so this separate check shows that
    // it is a case of its own.
    EXPECT_EQ(LinkKind::fromRaw("needs_upgrade"), LinkKind(LinkKind::Case::needsUpgrade));
}

TEST(MemberRole, OwnerOrAdmin) {
    EXPECT_TRUE(MemberRole(MemberRole::Case::owner).isOwnerOrAdmin());
    EXPECT_TRUE(MemberRole::fromRaw("admin").isOwnerOrAdmin());
    EXPECT_FALSE(MemberRole::fromRaw("member").isOwnerOrAdmin());
    EXPECT_FALSE(MemberRole::fromRaw("Owner").isOwnerOrAdmin());
}

TEST(AccessLevel, AdmitsRoles) {
    // The last two stand for a role this client does not know and for no role at all; both must be
    // refused at every level.
    const std::optional<MemberRole> owner = MemberRole::Case::owner, admin = MemberRole::Case::admin,
                                    member = MemberRole::Case::member, other = MemberRole::other("guest"),
                                    none;
    // One row of expected answers: the level, then whether each of the three known roles is
    // admitted.
    struct Case {
        AccessLevel level;
        bool owner, admin, member;
    };
    const Case cases[] = {
        {AccessLevel::off, false, false, false},
        {AccessLevel::owner, true, false, false},
        {AccessLevel::admin, true, true, false},
        {AccessLevel::member, true, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(admits(c.level, owner), c.owner);
        EXPECT_EQ(admits(c.level, admin), c.admin);
        EXPECT_EQ(admits(c.level, member), c.member);
        EXPECT_FALSE(admits(c.level, other));
        EXPECT_FALSE(admits(c.level, none));
    }
    // Levels are ordered by how many roles they admit, so member is the highest although it is the
    // lowest role.
    EXPECT_LT(AccessLevel::off, AccessLevel::owner);
    EXPECT_LT(AccessLevel::owner, AccessLevel::admin);
    EXPECT_LT(AccessLevel::admin, AccessLevel::member);
    EXPECT_EQ(accessServiceKeys, (std::array<std::string_view, 5>{"desktop", "files", "files_write", "ports", "shell"}));
}

TEST(PeerEntry, OffersAndAdvertisesByAccessMap) {
    PeerEntry peer;
    peer.peerID = "p";
    const std::optional<MemberRole> member = MemberRole::Case::member, owner = MemberRole::Case::owner;
    // With no access map set, nothing is advertised and even the owner is offered nothing.
    EXPECT_FALSE(peer.advertises("shell"));
    EXPECT_FALSE(peer.offers("shell", owner));

    // The map holds raw text, so it can carry "everyone", which is not a known level.
    peer.access = std::map<std::string, std::string>{{"shell", "admin"}, {"files", "off"},
                                                     {"desktop", "member"}, {"ports", "everyone"}};
    EXPECT_FALSE(peer.offers("shell", member));
    EXPECT_TRUE(peer.offers("shell", owner));
    // Advertising does not depend on who asks: a shell limited to admins is still advertised,
    // though a member is not offered it.
    EXPECT_TRUE(peer.advertises("shell"));
    EXPECT_FALSE(peer.advertises("files"));
    EXPECT_TRUE(peer.advertises("desktop"));
    EXPECT_TRUE(peer.offers("desktop", member));
    EXPECT_FALSE(peer.offers("desktop", std::nullopt));
    // An unknown level counts as closed, even for the owner.
    EXPECT_FALSE(peer.advertises("ports"));
    EXPECT_FALSE(peer.offers("ports", owner));
    // A service without an entry in the map is not offered.
    EXPECT_FALSE(peer.offers("files_write", owner));
}

TEST(DesktopVirtualDisplayStatus, Labels) {
    const std::pair<const char*, const char*> cases[] = {
        {"off", "Off"}, {"on", "Active"}, {"waiting", "Waiting"},
        {"unavailable", "Unavailable"}, {"mirrored", "Unknown"},
    };
    for (const auto& [text, label] : cases) {
        EXPECT_EQ(DesktopVirtualDisplayStatus::fromRaw(text).label(), label) << text;
    }
    // The label hides the unknown word, but the raw value still has it.
    EXPECT_EQ(DesktopVirtualDisplayStatus::fromRaw("mirrored").rawValue(), "mirrored");
}

TEST(MemberRecords, ReadDefaultsAndRequiredKeys) {
    MemberRow row;
    row.peerID = "a";
    EXPECT_EQ(json::read<MemberRow>(json::parse(R"({"peer_id":"a","granted_by":[],"adders":[]})")), row);
    // These two lines each leave out one key, proving that both are required on their own; an
    // empty array is enough to satisfy them.
    EXPECT_THROW(json::read<MemberRow>(json::parse(R"({"peer_id":"a","adders":[]})")), json::DecodeError);
    EXPECT_THROW(json::read<MemberRow>(json::parse(R"({"peer_id":"a","granted_by":[]})")), json::DecodeError);

    EXPECT_EQ(json::read<RemovedRow>(json::parse(R"({"peer_id":"r"})")), (RemovedRow{"r", "", "", 0}));
    EXPECT_THROW(json::read<RemovedRow>(json::parse(R"({"name":"r"})")), json::DecodeError);

    PreviewRow preview;
    preview.peerID = "v";
    EXPECT_EQ(json::read<PreviewRow>(json::parse(R"({"peer_id":"v"})")), preview);
    EXPECT_THROW(json::read<PreviewRow>(json::parse(R"({"peer_id":"v","depth":-1})")), json::DecodeError);

    // Nothing is required in these two records, so an empty object gives their defaults.
    EXPECT_EQ(json::read<MemberRemoval>(json::parse("{}")), (MemberRemoval{"", 0}));
    EXPECT_EQ(json::read<RendezvousMove>(json::parse("{}")), RendezvousMove{});
    EXPECT_EQ(json::read<RendezvousMove>(json::parse(R"({"entry":"e","endpoints":["x"],"state":"s","detail":"d"})")),
              (RendezvousMove{"e", {"x"}, "s", "d"}));
}

TEST(PortAccess, LevelIsAbsentWhenUnknown) {
    EXPECT_EQ(json::read<PortAccess>(json::parse(R"({"port":8080,"level":"admin"})")),
              (PortAccess{8080, AccessLevel::admin}));
    // An unknown level and a missing one both end as no value, and the port itself is kept.
    EXPECT_EQ(json::read<PortAccess>(json::parse(R"({"port":8080,"level":"guests"})")), (PortAccess{8080, std::nullopt}));
    EXPECT_EQ(json::read<PortAccess>(json::parse(R"({"port":22})")), (PortAccess{22, std::nullopt}));
    // Ports are limited to 16 bits: 65535 is the largest, so 65536 is refused, not wrapped to 0.
    EXPECT_THROW(json::read<PortAccess>(json::parse(R"({"port":65536})")), json::DecodeError);
    EXPECT_THROW(json::read<PortAccess>(json::parse(R"({"level":"admin"})")), json::DecodeError);
}

}  // namespace
}  // namespace zendrova
