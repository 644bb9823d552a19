/*
 * Pins down how typed addresses are brought to one spelling, how a name is cut to two initials,
 * and how round-trip times fall into quality bands. The address and name tests walk a table of
 * inputs and expected results, so a new edge case is one more row. No test sets up state, so rows
 * may stand in any order.
 */
#include "zendrova/configuration/LinkQuality.hpp"
#include "zendrova/configuration/MeshAddress.hpp"
#include "zendrova/configuration/MeshMonogram.hpp"

#include <gtest/gtest.h>

namespace zendrova {
namespace {

TEST(MeshAddress, CanonicalisesEveryAddressForm) {
    struct Case {
        std::string text;
        std::string rendezvous;
        std::string relay;
        std::string display;
    };
    // Outer white space goes, one leading scheme is replaced whatever its case, and the default
    // port is dropped: 6800 for rendezvous, 6900 for relay. So h:6900 keeps its port as a
    // rendezvous address and loses it as a relay. The port is matched as text, which leaves 06800
    // alone, and digits after a path are not a port.
    const std::vector<Case> cases = {
        {"  QUIC://Host.Example:6800/x \n", "zendrova://Host.Example/x", "zendrova://Host.Example:6800/x",
         "Host.Example/x"},
        {"host.example:6801", "zendrova://host.example:6801", "zendrova://host.example:6801", "host.example:6801"},
        {"ZENDROVA://h:6900", "zendrova://h:6900", "zendrova://h", "h:6900"},
        {"rstun://h", "zendrova://h", "zendrova://h", "h"},
        {"[2001:db8::1]:6800", "zendrova://[2001:db8::1]", "zendrova://[2001:db8::1]:6800", "[2001:db8::1]"},
        {"[2001:db8::1]", "zendrova://[2001:db8::1]", "zendrova://[2001:db8::1]", "[2001:db8::1]"},
        {"[::1]x:6800", "zendrova://[::1]x:6800", "zendrova://[::1]x:6800", "[::1]x:6800"},
        {"[::1:6800", "zendrova://[::1:6800", "zendrova://[::1:6800", "[::1:6800"},
        // Unbracketed IPv6: the last colon is taken as the port separator, and 1 is no default port.
        {"2001:db8::1", "zendrova://2001:db8::1", "zendrova://2001:db8::1", "2001:db8::1"},
        {"h/path:6800", "zendrova://h/path:6800", "zendrova://h/path:6800", "h/path:6800"},
        {"h:06800", "zendrova://h:06800", "zendrova://h:06800", "h:06800"},
        {"quic:/h:6800", "zendrova://quic:/h:6800", "zendrova://quic:/h:6800", "quic:/h:6800"},
        {"zendrova://quic://h", "zendrova://quic://h", "zendrova://quic://h", "quic://h"},
        {" \t\r\n", "", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MeshAddress::canonicalRendezvous(c.text), c.rendezvous) << c.text;
        EXPECT_EQ(MeshAddress::canonicalRelay(c.text), c.relay) << c.text;
        EXPECT_EQ(MeshAddress::displayRendezvous(c.text), c.display) << c.text;
    }
}

TEST(MeshMonogram, TakesInitialsOfLettersAndNumbers) {
    struct Case {
        std::string name;
        std::string expected;
    };
    // Two or more words give the first character of the first two, so home-lab / 3 becomes HL; a
    // single word gives its first two characters. A combining accent stays with its letter and
    // does not count as a second character.
    const std::vector<Case> cases = {
        {"team alpha", "TA"},
        {"mesh", "ME"},
        {"x", "X"},
        {"!! --", "?"},
        {"", "?"},
        {"  home-lab / 3 ", "HL"},
        {"42", "42"},
        {"\u00e9cole", "\u00c9C"},
        {"e\u0301t\u00e9", "E\u0301T"},
        {"\u0436\u0443\u043a", "\u0416\u0423"},
        {"\u6771\u4eac office", "\u6771O"},
        // Upper-casing can lengthen a character; two are kept.
        {"\u00dfa", "SS"},
        {"\u00df", "SS"},
        {"\u00df x", "SS"},
        {"x \u00df", "XS"},
        {"\ufb03 x", "FF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MeshMonogram::of(c.name), c.expected) << c.name;
    }
}

TEST(LinkQuality, ClassifiesRoundTripTimes) {
    // No measurement is unknown, while a measured 0 is good. Each limit belongs to the better
    // band: 200 is still good and 300 still fair.
    EXPECT_EQ(linkQuality(std::nullopt), LinkQuality::unknown);
    EXPECT_EQ(linkQuality(0), LinkQuality::good);
    EXPECT_EQ(linkQuality(200), LinkQuality::good);
    EXPECT_EQ(linkQuality(201), LinkQuality::fair);
    EXPECT_EQ(linkQuality(300), LinkQuality::fair);
    EXPECT_EQ(linkQuality(301), LinkQuality::poor);
    EXPECT_EQ(linkQuality(UINT32_MAX), LinkQuality::poor);
}

}  // namespace
}  // namespace zendrova
