/*
 * Checks the decision whether updates can be offered, made from a JSON text with a feed address
 * and a public key. Both have to pass: an https URL with a host, and the canonical standard Base64
 * of exactly 32 bytes. In the refused object rows only one of the two is wrong, so a failure
 * points at the rule it breaks.
 */
#include "zendrova/lifecycle/UpdateEligibility.hpp"

#include "zendrova/common/JsonRecord.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zendrova {
namespace {

// The standard Base64 of the 32 bytes 0, 1, ..., 31.
constexpr const char* validKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
constexpr const char* validFeed = "https://updates.zendrova.example/appcast.xml";

TEST(UpdateEligibility, DecidesFromTheFeedAndTheKey) {
    struct Case {
        const char* name;
        json::Value information;
        bool eligible;
    };
    // Each A stands for six zero bits, so these 42 digits give 252 bits. With "==" that makes 31
    // whole bytes, with "AA" 33, and with "A=" 258 bits, which is 32 bytes and two spare bits. B
    // sets one of the spare bits, so that text is not canonical and is refused. The line break
    // takes the place of a digit, which keeps the length at 44.
    const std::string zeros42(42, 'A');
    const Case cases[] = {
        {"valid", {{"SUFeedURL", validFeed}, {"SUPublicEDKey", validKey}}, true},
        {"scheme in capitals", {{"SUFeedURL", "HTTPS://Updates.Example/feed"}, {"SUPublicEDKey", validKey}}, true},
        {"plain http", {{"SUFeedURL", "http://updates.example/feed"}, {"SUPublicEDKey", validKey}}, false},
        {"other scheme", {{"SUFeedURL", "ftp://updates.example/feed"}, {"SUPublicEDKey", validKey}}, false},
        {"no host", {{"SUFeedURL", "https:///feed"}, {"SUPublicEDKey", validKey}}, false},
        {"no scheme", {{"SUFeedURL", "updates.example/feed"}, {"SUPublicEDKey", validKey}}, false},
        {"not a URL", {{"SUFeedURL", "https://exa mple/"}, {"SUPublicEDKey", validKey}}, false},
        {"feed not text", {{"SUFeedURL", 7}, {"SUPublicEDKey", validKey}}, false},
        {"feed missing", {{"SUPublicEDKey", validKey}}, false},
        {"key missing", {{"SUFeedURL", validFeed}}, false},
        {"key not text", {{"SUFeedURL", validFeed}, {"SUPublicEDKey", json::Value::array()}}, false},
        {"31 bytes", {{"SUFeedURL", validFeed}, {"SUPublicEDKey", zeros42 + "=="}}, false},
        {"33 bytes", {{"SUFeedURL", validFeed}, {"SUPublicEDKey", zeros42 + "AA"}}, false},
        {"32 bytes", {{"SUFeedURL", validFeed}, {"SUPublicEDKey", zeros42 + "A="}}, true},
        {"without its =", {{"SUFeedURL", validFeed}, {"SUPublicEDKey", zeros42 + "A"}}, false},
        {"non-canonical last digit", {{"SUFeedURL", validFeed}, {"SUPublicEDKey", zeros42 + "B="}}, false},
        {"line break", {{"SUFeedURL", validFeed}, {"SUPublicEDKey", zeros42.substr(0, 41) + "\nA="}}, false},
        {"trailing blank", {{"SUFeedURL", validFeed}, {"SUPublicEDKey", std::string(validKey) + " "}}, false},
        {"URL-safe alphabet",
         {{"SUFeedURL", validFeed}, {"SUPublicEDKey", "-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_A="}},
         false},
        {"not an object", json::Value::array({validFeed, validKey}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateEligibility::isEligible(json::compact(c.information)), c.eligible) << c.name;
    }
    // The key's value is missing after the colon, which json::compact would not produce, so the
    // text is put together by hand. Broken text has to give false, not an exception.
    EXPECT_FALSE(UpdateEligibility::isEligible(R"({"SUFeedURL":")" + std::string(validFeed) + R"(","SUPublicEDKey":)"))
        << "text cut short is no information";
}

}  // namespace
}  // namespace zendrova
