/*
 * Tests reading typed records from JSON and writing JSON compactly. Two sample types supply
 * fromJSON overloads, which the generic read and decode calls use, also for records nested in
 * arrays and maps. Parsing comes first and has its own error type; decoding then reports the path
 * to the faulty key.
 */
#include "zendrova/common/JsonRecord.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <type_traits>
#include <vector>
#include <string>

namespace zendrova::json {
namespace {

struct Sample {
    std::uint16_t port = 0;
    std::optional<std::string> name;
    bool flag = false;

    bool operator==(const Sample&) const = default;
};

// The type_identity argument carries no data; it selects the overload by result type. Braces
// evaluate left to right, so port is read before name and flag.
Sample fromJSON(const Value& v, std::type_identity<Sample>) {
    ObjectReader r(v);
    return {r.required<std::uint16_t>("port"), r.optional<std::string>("name"), r.defaulted<bool>("flag", false)};
}

// A record holding records, to show where in a nested value a failure lies.
struct Outer {
    std::vector<Sample> samples;
    std::map<std::string, Sample> named;

    bool operator==(const Outer&) const = default;
};

Outer fromJSON(const Value& v, std::type_identity<Outer>) {
    ObjectReader r(v);
    // A missing "named" becomes an empty map, while a missing "samples" throws.
    return {r.requiredArray<Sample>("samples"), r.optionalMap<Sample>("named").value_or(std::map<std::string, Sample>{})};
}

struct DecodeCase {
    const char* text;
    // Empty means that decode must fail, whether in parsing or in reading the record.
    std::optional<Sample> expected;
};

TEST(JsonRecord, StrictRecordReading) {
    // Null counts as absent, which suits name but not port. Unknown keys are ignored, and 1.0
    // passes as an integer while 1.5 and 65536 do not fit a 16-bit port.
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
    // As a double this is 2^64, one past the largest value, so it must be refused rather than
    // clamped.
    EXPECT_THROW(read<std::uint64_t>(parse("1.8446744073709552e19")), DecodeError);
}

TEST(JsonRecord, ParseAndDecodeErrorsAreDistinct) {
    EXPECT_THROW(parse("{"), ParseError);
    // An empty object is valid JSON, so the failure comes from the missing port.
    EXPECT_THROW(read<Sample>(parse("{}")), DecodeError);
}

TEST(JsonRecord, DecodeErrorsNameTheKeyAtFault) {
    struct Case {
        const char* text;
        // Null marks text that must decode without an error.
        const char* what;
    };
    // Messages grow from the outside in, and elements count from 0: in [{"port":1},{}] the second
    // record lacks its port, giving key "samples", element 1, key "port".
    const Case cases[] = {
        {R"({"samples":[]})", nullptr},
        {R"({})", R"(key "samples" is missing)"},
        {R"({"samples":null})", R"(key "samples" is missing)"},
        {R"({"samples":{}})", R"(key "samples": expected an array)"},
        {R"({"samples":[{"port":1},{}]})", R"(key "samples": element 1: key "port" is missing)"},
        {R"({"samples":[{"port":1,"name":7}]})", R"(key "samples": element 0: key "name": expected a string)"},
        {R"({"samples":[{"port":70000}]})", R"(key "samples": element 0: key "port": number out of range)"},
        {R"({"samples":[],"named":{"x":{"port":1,"flag":"yes"}}})",
         R"(key "named": key "x": key "flag": expected a boolean)"},
        {R"([])", "expected an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Value value = parse(c.text);
        if (c.what == nullptr) {
            EXPECT_NO_THROW(read<Outer>(value));
            continue;
        }
        try {
            read<Outer>(value);
            // Reached when a bad record is accepted, which would otherwise pass silently.
            ADD_FAILURE() << "decoded";
        } catch (const DecodeError& error) {
            EXPECT_STREQ(error.what(), c.what);
        }
    }
}

TEST(JsonRecord, ItsErrorsAreTheLibrarysErrors) {
    EXPECT_THROW(parse("{"), zendrova::Error);
    EXPECT_THROW(read<Sample>(parse("{}")), zendrova::Error);
}

TEST(JsonRecord, CompactWritingSortsKeysAndCanEscapeTheSolidus) {
    // Keys are given out of order at both levels, so sorting has to reach the nested object too.
    const Value v = {{"b", "x/y"}, {"a", {{"d", 1}, {"c", 2}}}};
    EXPECT_EQ(compact(v), R"({"a":{"c":2,"d":1},"b":"x/y"})");
    EXPECT_EQ(compact(v, true), R"({"a":{"c":2,"d":1},"b":"x\/y"})");
    EXPECT_EQ(compact(Value("é")), "\"é\"");
}

}  // namespace
}  // namespace zendrova::json
