/*
 * Covers the text form of exposed ports: lists, the access level after an '@', the conversion of
 * older web service records and the search for the first problem. The parts build on each other,
 * as converted services must pass the same check as typed entries.
 */
#include "zendrova/configuration/ExposePorts.hpp"

#include <gtest/gtest.h>

namespace zendrova {
namespace {

using Entries = std::vector<std::string>;

TEST(ExposePorts, ParsesAndFormatsLists) {
    // Commas and newlines both separate entries; spaces, tabs and carriage returns around them are
    // trimmed and empty pieces dropped.
    EXPECT_EQ(ExposePorts::parse(" 80 ,\n\n8080=wiki:/w,, \t,\r\n443@admin\n"), (Entries{"80", "8080=wiki:/w", "443@admin"}));
    EXPECT_EQ(ExposePorts::parse(""), Entries{});
    EXPECT_EQ(ExposePorts::format({"80", "443=x"}), "80, 443=x");
    EXPECT_EQ(ExposePorts::format({}), "");
}

TEST(ExposePorts, SplitsAndAttachesLevels) {
    struct Case {
        std::string entry;
        ExposePorts::Split split;
    };
    // Just the text after the last '@' can be a level, and only if it is a known one. So
    // "80=a@b@member" keeps "80=a@b", while "80@member@x" stays whole.
    const std::vector<Case> cases = {
        {"8080=wiki @admin", {"8080=wiki", AccessLevel::admin}},
        {"80@off", {"80", AccessLevel::off}},
        {"80@everyone", {"80@everyone", std::nullopt}},
        {"80=a@b@member", {"80=a@b", AccessLevel::member}},
        {"80@member@x", {"80@member@x", std::nullopt}},
        {"80", {"80", std::nullopt}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExposePorts::split(c.entry), c.split) << c.entry;
    }
    EXPECT_EQ(ExposePorts::entry("80@owner", AccessLevel::member), "80@member");
    EXPECT_EQ(ExposePorts::entry("80 @owner", std::nullopt), "80");
    // An unknown suffix is not a level to replace, so the new one is added behind it.
    EXPECT_EQ(ExposePorts::entry("80@nobody", AccessLevel::admin), "80@nobody@admin");
}

TEST(ExposePorts, ConvertsLegacyWebServices) {
    struct Case {
        WebService service;
        std::string expected;
    };
    // Commas and colons would break the entry syntax, so in a name they become spaces: "wiki,
    // main" gets two. In a path the comma is written as %2C. The service's level is not part of
    // the result.
    const std::vector<Case> cases = {
        {{"", 8443, "", true, std::nullopt}, "https://8443"},
        {{"wiki, main", 80, "", false, AccessLevel::admin}, "http://80=wiki  main"},
        {{" a:b ", 81, "/x,y", false, std::nullopt}, "http://81=a b:/x%2Cy"},
        {{"", 82, "/only", false, std::nullopt}, "http://82=:/only"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExposePorts::spec(c.service), c.expected);
        EXPECT_EQ(ExposePorts::problem({ExposePorts::spec(c.service)}), std::nullopt) << c.expected;
    }
}

TEST(ExposePorts, FindsTheFirstProblem) {
    struct Case {
        Entries entries;
        std::optional<std::string> expected;
    };
    // An entry may itself hold a list, as in "80, 81\n80". Duplicates are judged by port number
    // alone, whatever the scheme or host, and reported without the level. An unknown level spoils
    // a bare port, but after '=' it is simply part of the service name.
    const std::vector<Case> cases = {
        {{"80", "host:81", "https://82=wiki:/w@admin", "all", "ALL"}, std::nullopt},
        {{"80=", "81"}, "'80=' names no service after '='"},
        {{"80= : "}, "'80= :' names no service after '='"},
        {{"80=wiki"}, std::nullopt},
        {{"80=a", "80=b@member"}, "port 80 is exposed more than once (in '80=b')"},
        {{"80, 81\n80"}, "port 80 is exposed more than once (in '80')"},
        {{"0"}, "invalid port in '0'"},
        {{"65536"}, "invalid port in '65536'"},
        {{"web"}, "invalid port in 'web'"},
        {{"80@nobody"}, "invalid port in '80@nobody'"},
        {{"80=x@nobody"}, std::nullopt},
        {{"+80"}, std::nullopt},
        {{"ftp://80"}, "invalid port in 'ftp://80'"},
        {{"http://h:8080=x", "8080"}, "port 8080 is exposed more than once (in '8080')"},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExposePorts::problem(c.entries), c.expected) << ExposePorts::format(c.entries);
    }
}

}  // namespace
}  // namespace zendrova
