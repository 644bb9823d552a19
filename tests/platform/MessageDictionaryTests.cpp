/*
 * Checks that MessageDictionary survives an encode and decode round trip, and how decode treats
 * foreign CBOR. Values it has no type for are dropped one by one, while input that is not exactly
 * one complete map is refused as a whole with nullopt.
 */
#include "zendrova/platform/MessageDictionary.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zendrova {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(MessageDictionaryTest, RoundTripsBytesTextAndIntegers) {
    MessageDictionary dictionary;
    dictionary.entries["request"] = Bytes{'{', '}'};
    dictionary.entries["name"] = std::string("utun3");
    dictionary.entries["tun_fd"] = std::uint64_t{0};
    const auto decoded = MessageDictionary::decode(dictionary.encode());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, dictionary);
    EXPECT_EQ(*decoded->bytes("request"), (Bytes{'{', '}'}));
    // Asking for a present entry as the wrong type gives null, the text is not converted to bytes.
    EXPECT_EQ(decoded->bytes("name"), nullptr);
    EXPECT_EQ(*decoded->unsignedInteger("tun_fd"), 0u);
}

TEST(MessageDictionaryTest, SkipsNestedAndUnsupportedValues) {
    // The nested map repeats the key "request" with a text value, so the check on the outer bytes
    // also shows that inner keys do not leak into the result.
    const nlohmann::json map = {{"request", nlohmann::json::binary({1, 2})},
                                {"nested", {{"request", "inner"}, {"list", {1, -2, 3.5, nullptr}}}},
                                {"negative", -4}};
    const auto decoded = MessageDictionary::decode(nlohmann::json::to_cbor(map));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->entries.size(), 1u);
    EXPECT_EQ(*decoded->bytes("request"), (Bytes{1, 2}));
}

TEST(MessageDictionaryTest, RefusesWhatIsNotOneMap) {
    const std::vector<Bytes> inputs = {
        {},                                                     // nothing
        nlohmann::json::to_cbor("request"),                     // a bare text
        nlohmann::json::to_cbor(nlohmann::json::array({1})),    // an array
        {0xA1, 0x61, 'a'},                                      // map cut short
        {0xA0, 0xA0},                                           // two maps
        {0xA1, 0x61, 'a', 0xC1, 0x00},                          // tagged value
        Bytes(60000, 0x81),                                     // nesting far too deep
    };
    // The size in the message points to the failing input, though the array and the two maps are
    // both 2 bytes long.
    for (const auto& input : inputs) {
        EXPECT_EQ(MessageDictionary::decode(input), std::nullopt) << input.size() << " bytes";
    }
}

}  // namespace
}  // namespace zendrova
