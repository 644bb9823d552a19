#include "zendrova/configuration/InviteURI.hpp"

#include <gtest/gtest.h>

namespace zendrova {
namespace {

using namespace std::string_literals;

constexpr std::string_view validQuery = "n=Team+Alpha&h=peer-1&k=abc234&t=xyz567&g=mnop";

std::string invite(std::string_view address, std::string_view query = validQuery) {
    return "zendrova://" + std::string(address) + "?" + std::string(query);
}

TEST(InviteURITest, ParsesAddressAndNamedParameters) {
    struct Case {
        std::string text;
        InviteURI expected;
    };
    const std::string plain = invite("rv.example.com:6800/");
    const std::string upper = "ZenDrova://Host.Example:6801?n=a%20b%2Bc&h=H&k=k&t=t&g=g&extra=1";
    const std::string stray = "zendrova://h?n=100%25+sure%&h=x&k=k&t=t&g=g";
    const std::string repeated = "zendrova://h?n=first&n=second&h=x&&k=k&t=t&g=g";
    const std::string nul = "zendrova://h?n=ab%00cd&h=x%00&k=k&t=t&g=g";
    const Case cases[] = {
        // The default port goes, the trailing "/" stays; "+" is a blank.
        {plain, {"zendrova://rv.example.com/", "Team Alpha", "peer-1", plain}},
        // Any case of the scheme; percent escapes decode; unknown parameters are ignored.
        {upper, {"zendrova://Host.Example:6801", "a b+c", "H", upper}},
        // A stray "%" makes the value keep its escapes; only "+" is replaced.
        {stray, {"zendrova://h", "100%25 sure%", "x", stray}},
        // A later duplicate wins; empty items are skipped.
        {repeated, {"zendrova://h", "second", "x", repeated}},
        // A NUL is an ordinary byte: what follows it is kept.
        {nul, {"zendrova://h", "ab\0cd"s, "x\0"s, nul}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InviteURI::parse(c.text), c.expected) << c.text;
    }
}

TEST(InviteURITest, RawIsTrimmedOfBlanksAndLineBreaks) {
    const auto text = invite("h");
    EXPECT_EQ(InviteURI::parse(" \t" + text + "\r\n").raw, text);
}

TEST(InviteURITest, RefusesWithTheFirstProblem) {
    using E = InviteURIError;
    struct Case {
        std::string text;
        E expected;
    };
    const Case cases[] = {
        {"https://h?n=a&h=b&k=k&t=t&g=g", E::notAnInvite()},
        {"zendrova:/h", E::notAnInvite()},
        {invite(""), E::missingHost()},
        {"zendrova://", E::missingHost()},
        {invite("/path"), E::missingHost()},
        {invite("h", "h=b&k=k&t=t&g=g"), E::missingParameter("n")},
        {invite("h", "n=a&t=t"), E::missingParameter("h")},
        {invite("h", "n=a&h=b&t=t"), E::missingParameter("k")},
        {invite("h", "n=a&h=b&k=k&t=t"), E::missingParameter("g")},
        // Presence is checked for all five before any alphabet.
        {invite("h", "n=a&h=b&k=K&t=t"), E::missingParameter("g")},
        {invite("h", "n=a&h=b&k=k&t=tT&g=g"), E::invalidParameter("t")},
        {invite("h", "n=a&h=b&k=&t=T&g=g"), E::invalidParameter("k")},
        {invite("h", "n=a&h=b&k&t=t&g=g"), E::invalidParameter("k")},
        {invite("h", "n=a&h=b&k=k&t=t&g=g1"), E::invalidParameter("g")},
        // A NUL, escaped or raw, is a character outside the alphabet, wherever it stands.
        {invite("h", "n=a&h=b&k=abc%00zzz&t=t&g=g"), E::invalidParameter("k")},
        {invite("h", "n=a&h=b&k=k&t=%00&g=g"), E::invalidParameter("t")},
        {invite("h", "n=a&h=b&k=k&t=t&g=g%00"), E::invalidParameter("g")},
        {invite("h", "n=a&h=b&k=abc\0zzz&t=t&g=g"s), E::invalidParameter("k")},
        {invite("h", "n=a&h=b&k=k&t=t&g=\0"s), E::invalidParameter("g")},
    };
    for (const auto& c : cases) {
        try {
            InviteURI::parse(c.text);
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const InviteURIError& error) {
            EXPECT_EQ(error, c.expected) << c.text << ": " << error.what() << " " << error.parameter();
        }
    }
}

}  // namespace
}  // namespace zendrova
