/*
 * Pins the texts and JSON forms of the configuration enums and of WebService. Enum values are
 * converted to their text and back, and an unknown text gives nullopt. WebService decoding builds
 * on this but is more lenient about the level than about its other fields.
 */
#include "zendrova/configuration/ConfigurationJson.hpp"
#include "zendrova/common/RawTextCases.hpp"
#include "zendrova/configuration/AccessLevel.hpp"
#include "zendrova/configuration/PeerSettingsEnums.hpp"
#include "zendrova/configuration/WebService.hpp"

#include <gtest/gtest.h>

namespace zendrova {
namespace {

TEST(AccessLevel, IsOrderedFromNarrowestToWidestAndReadsOnlyItsTexts) {
    EXPECT_LT(AccessLevel::off, AccessLevel::owner);
    EXPECT_LT(AccessLevel::owner, AccessLevel::admin);
    EXPECT_LT(AccessLevel::admin, AccessLevel::member);
    const auto all = allCases<AccessLevel>();
    // The order is part of the contract: comparisons such as off < owner rely on it, so a new
    // level has to go in at its proper width.
    const std::array<AccessLevel, 4> expected{AccessLevel::off, AccessLevel::owner, AccessLevel::admin,
                                              AccessLevel::member};
    EXPECT_EQ(all, expected);
    for (const auto level : all) {
        EXPECT_EQ(fromRaw<AccessLevel>(rawValue(level)), level);
    }
    // Matching is case-sensitive, and an empty text is not taken as off.
    EXPECT_EQ(fromRaw<AccessLevel>("Owner"), std::nullopt);
    EXPECT_EQ(fromRaw<AccessLevel>(""), std::nullopt);
}

TEST(PeerSettingsEnums, RoundTripTheirTexts) {
    EXPECT_EQ(rawValue(LinkMode::automatic), "auto");
    EXPECT_EQ(fromRaw<LinkMode>("relay-only"), LinkMode::relayOnly);
    EXPECT_EQ(fromRaw<Cipher>("aes-256-gcm"), Cipher::aes256Gcm);
    EXPECT_EQ(rawValue(Cipher::chacha20Poly1305), "chacha20-poly1305");
    EXPECT_EQ(fromRaw<Congestion>("reno"), std::nullopt);
    EXPECT_EQ(rawValue(UDPMode::stream), "stream");
}

TEST(WebService, DecodesWithOnlyThePortRequired) {
    struct Case {
        const char* json;
        std::optional<WebService> expected;
    };
    // Absent fields get defaults. An unknown level is dropped and the service kept, but a missing
    // port, a port above 65535 or a "tls" that is not a boolean rejects the whole object.
    const std::vector<Case> cases = {
        {R"({"port":8080})", WebService{"", 8080, "", false, std::nullopt}},
        {R"({"name":"wiki","port":443,"path":"/w","tls":true,"level":"admin"})",
         WebService{"wiki", 443, "/w", true, AccessLevel::admin}},
        {R"({"port":80,"level":"everyone"})", WebService{"", 80, "", false, std::nullopt}},
        {R"({"name":"x"})", std::nullopt},
        {R"({"port":70000})", std::nullopt},
        {R"({"port":80,"tls":"yes"})", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json::decode<WebService>(c.json), c.expected) << c.json;
    }
    const WebService full{"wiki", 443, "/w", true, AccessLevel::member};
    EXPECT_EQ(json::read<WebService>(toJSON(full)), full);
    // An unset level is left out of the JSON altogether, not written as null.
    EXPECT_FALSE(toJSON(WebService{}).contains("level"));
}

}  // namespace
}  // namespace zendrova
