#include "zendrova/common/JsonRecord.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace zendrova::json {
namespace {

struct Sample {
    std::uint16_t port = 0;
    std::optional<std::string> name;
    bool flag = false;

    static Sample fromJSON(const Value& v) {
        ObjectReader r(v);
        return {r.required<std::uint16_t>("port"), r.optional<std::string>("name"),
                r.defaulted<bool>("flag", false)};
    }
    bool operator==(const Sample&) const = default;
};

struct DecodeCase {
    const char* text;
    std::optional<Sample> expected;
};

TEST(JsonRecord, StrictRecordReading) {
    const DecodeCase cases[] = {
        {R"({"port":1})", Sample{1, std::nullopt, false}},
        {R"({"port":65535,"name":"a","flag":true})", Sample{65535, "a", true}},
        {R"({"port":1,"name":null})", Sample{1, std::nullopt, false}},
        {R"({"port":1,"unknown":[1,2]})", Sample{1, std::nullopt, false}},
        {R"({"port":1.0})", Sample{1, std::nullopt, false}},
        {R"({"port":65536})", std::nullopt},
        {R"({"port":-1})", std::nullopt},
        {R"({"port":1.5})", std::nullopt},
        {R"({"port":1e300})", std::nullopt},
        {R"({"port":"1"})", std::nullopt},
        {R"({"port":null})", std::nullopt},
        {R"({"port":1,"name":5})", std::nullopt},
        {R"({"port":1,"flag":1})", std::nullopt},
        {R"([1])", std::nullopt},
        {R"({"port":1} trailing)", std::nullopt},
        {R"({"port":1,"name":"\ud800"})", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode<Sample>(c.text), c.expected) << c.text;
    }
}

TEST(JsonRecord, SixtyFourBitBounds) {
    EXPECT_EQ(read<std::uint64_t>(parse("18446744073709551615")), UINT64_MAX);
    EXPECT_THROW(read<std::uint64_t>(parse("18446744073709551616")), DecodeError);
    EXPECT_EQ(read<std::int64_t>(parse("-9223372036854775808")), INT64_MIN);
    EXPECT_THROW(read<std::int64_t>(parse("9223372036854775808")), DecodeError);
    EXPECT_THROW(read<std::uint64_t>(parse("1.8446744073709552e19")), DecodeError);
}

TEST(JsonRecord, ParseAndDecodeErrorsAreDistinct) {
    EXPECT_THROW(parse("{"), ParseError);
    EXPECT_THROW(Sample::fromJSON(parse("{}")), DecodeError);
}

TEST(JsonRecord, CompactWritingSortsKeysAndCanEscapeTheSolidus) {
    const Value v = {{"b", "x/y"}, {"a", {{"d", 1}, {"c", 2}}}};
    EXPECT_EQ(compact(v), R"({"a":{"c":2,"d":1},"b":"x/y"})");
    EXPECT_EQ(compact(v, true), R"({"a":{"c":2,"d":1},"b":"x\/y"})");
    EXPECT_EQ(compact(Value("é")), "\"é\"");
}

}  // namespace
}  // namespace zendrova::json
