/*
 * Checks the path a TUN request takes from raw texts to a ValidatedTunRequest. IPv4Address and
 * IPv4CIDR parse the texts, the mask functions give the bounds of a block, and validate applies
 * its rules to them together with an Environment that holds the default gateway and the active
 * subnets. The result is a variant of either the checked request or a failure, and the first rule
 * broken decides which failure. Refused input, the reserved ranges and the wording of each failure
 * are fixed here as well.
 */
#include "zendrova/helper-protocol/TunRequestValidation.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

namespace zendrova {
namespace {

using TunRequestValidation::Environment;
using TunRequestValidation::Failure;

// Unwraps the address to its number, so that the table can state expected values in hexadecimal,
// one octet to two digits.
std::optional<std::uint32_t> addressValue(std::string_view text) {
    const auto address = IPv4Address::parse(text);
    return address ? std::optional(address->value) : std::nullopt;
}

TEST(IPv4Address, Parsing) {
    // An octet is one optional sign and then ASCII digits, as many as you like, with a value from
    // 0 to 255. So "+1.+2.-0.0003" reads as 1, 2, 0, 3, or 0x01020003, and leading zeros are
    // decimal, not octal. A minus passes only before zero. Spaces, empty octets, a sign without
    // digits and a number too large for any integer type give nullopt, not a wrapped or partial
    // value.
    const struct {
        const char* text;
        std::optional<std::uint32_t> value;
    } cases[] = {
        {"10.0.0.1", 0x0A000001},
        {"255.255.255.255", 0xFFFFFFFF},
        {"0.0.0.0", 0},
        {"010.000.000.001", 0x0A000001},
        {"+1.+2.-0.0003", 0x01020003},
        {"1.2.3.-00", 0x01020300},
        {"00000000000000000000255.1.1.1", 0xFF010101},
        {"10.0.0", std::nullopt},
        {"10.0.0.256", std::nullopt},
        {"10.0.0.99999999999999999999", std::nullopt},
        {"1..2.3", std::nullopt},
        {"1.2.3.4.", std::nullopt},
        {".1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1.2.3.-1", std::nullopt},
        {"1.2.3.+", std::nullopt},
        {"1.2.3.-", std::nullopt},
        {"1.2.3.++4", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {"1.2. 3.4", std::nullopt},
        {"1.2.3.0x4", std::nullopt},
        {"1.2.3.\xd9\xa4", std::nullopt},  // an Arabic-Indic digit is not ASCII
        {"", std::nullopt},
        {"...", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(addressValue(c.text), c.value) << c.text;
    }
}

TEST(IPv4CIDR, ParsingKeepsHostBits) {
    EXPECT_EQ(IPv4CIDR::parse("10.0.0.1/24"), (IPv4CIDR{{0x0A000001}, 24}));
    EXPECT_NE(IPv4CIDR::parse("10.0.0.1/24"), IPv4CIDR::parse("10.0.0.0/24"));
    EXPECT_EQ(IPv4CIDR::parse("0.0.0.0/0"), (IPv4CIDR{{0}, 0}));
    // The prefix follows the same number rules as an octet, with signs and leading zeros allowed,
    // but its limit is 32.
    EXPECT_EQ(IPv4CIDR::parse("1.2.3.4/+032"), (IPv4CIDR{{0x01020304}, 32}));
    EXPECT_EQ(IPv4CIDR::parse("1.2.3.4/-0"), (IPv4CIDR{{0x01020304}, 0}));
    for (const char* text : {"10.0.0.0", "10.0.0.0/33", "10.0.0.0/", "10.0.0.0/24/1", "/24", "10.0.0/24",
                             "10.0.0.0/-1", "10.0.0.0/ 24", "10.0.0.0//24", "10.0.0.0/2a"}) {
        EXPECT_EQ(IPv4CIDR::parse(text), std::nullopt) << text;
    }
}

TEST(IPv4CIDR, Masks) {
    // Prefix 0 is an edge of its own: shifting a 32-bit value by 32 is undefined in C++, so the
    // empty mask cannot come from a plain shift.
    EXPECT_EQ(IPv4CIDR::mask(0), 0u);
    EXPECT_EQ(IPv4CIDR::mask(1), 0x80000000u);
    EXPECT_EQ(IPv4CIDR::mask(24), 0xFFFFFF00u);
    EXPECT_EQ(IPv4CIDR::mask(32), 0xFFFFFFFFu);
    // With /24 the low 8 bits are host bits: the 9 is cleared to give the network address and
    // replaced by 255 to give the broadcast address.
    const IPv4CIDR block = *IPv4CIDR::parse("10.0.0.9/24");
    EXPECT_EQ(block.network().text(), "10.0.0.0");
    EXPECT_EQ(block.broadcast().text(), "10.0.0.255");
    EXPECT_TRUE(IPv4CIDR::parse("0.0.0.0/0")->contains(IPv4Address{0xFFFFFFFF}));
}

TEST(TunRequestValidation, NetmaskTextAndPrefix) {
    EXPECT_EQ(TunRequestValidation::netmaskText(24), "255.255.255.0");
    EXPECT_EQ(TunRequestValidation::netmaskText(0), "0.0.0.0");
    EXPECT_EQ(TunRequestValidation::netmaskText(32), "255.255.255.255");
    // A prefix that ends inside an octet: 17 is two full octets and the top bit of the third,
    // which is 128.
    EXPECT_EQ(TunRequestValidation::netmaskText(17), "255.255.128.0");
    // The prefix is a signed number, so both ends need a check; outside 0 to 32 there is no mask
    // to write.
    EXPECT_EQ(TunRequestValidation::netmaskText(-1), std::nullopt);
    EXPECT_EQ(TunRequestValidation::netmaskText(33), std::nullopt);
    EXPECT_EQ(TunRequestValidation::prefix("10.0.0.0/16"), 16);
    // prefix() wants the whole block to parse, not just the part after the slash: a prefix of 33
    // fails, and so does the short address below.
    EXPECT_EQ(TunRequestValidation::prefix("10.0.0.0/33"), std::nullopt);
    EXPECT_EQ(TunRequestValidation::prefix("10.0.0/16"), std::nullopt);
}

// Only validation makes a checked request: nothing else can build one to hand to provisioning.
static_assert(!std::is_default_constructible_v<ValidatedTunRequest>);
// The trait is also false for a constructor that exists but is private, so this keeps the door
// closed from outside without saying how the class builds itself.
static_assert(!std::is_constructible_v<ValidatedTunRequest, IPv4Address, IPv4CIDR, std::uint16_t>);

// The environment a routing tool's texts describe.
Environment texts(const std::optional<std::string>& gateway, const std::vector<std::string>& subnets) {
    // fromTexts drops what does not parse, so an IPv6 gateway or a junk subnet leaves the
    // environment as if it had not been given.
    return Environment::fromTexts(gateway, subnets);
}

// The address and the block are raw texts, as validate receives them; nullopt as the expected
// failure means the request is accepted.
struct ValidationCase {
    const char* name;
    const char* ipv4;
    const char* cidr;
    std::uint16_t mtu;
    Environment environment;
    std::optional<Failure> expected;
};

TEST(TunRequestValidation, RulesInOrder) {
    const Environment none;
    const Environment gateway = texts("10.0.0.1", {});
    // The subnet carries host bits, as an interface's own address does, so the rows using it pass
    // only if the comparison masks them off.
    const Environment lan = texts(std::nullopt, {"192.168.1.23/24"});
    const ValidationCase cases[] = {
        {"acceptable", "10.0.0.2", "10.0.0.0/24", 1400, none, std::nullopt},
        {"short address", "10.0.0", "10.0.0.0/24", 1400, none, Failure::invalidAddress},
        {"octet above 255", "10.0.0.256", "10.0.0.0/24", 1400, none, Failure::invalidAddress},
        {"address error beats every other", "x", "y", 1, none, Failure::invalidAddress},
        {"leading zeros", "010.000.000.001", "10.0.0.0/24", 1400, none, std::nullopt},
        {"no slash", "10.0.0.1", "10.0.0.0", 1400, none, Failure::invalidCIDR},
        {"prefix 33", "10.0.0.1", "10.0.0.0/33", 1400, none, Failure::invalidCIDR},
        {"empty prefix", "10.0.0.1", "10.0.0.0/", 1400, none, Failure::invalidCIDR},
        {"two slashes", "10.0.0.1", "10.0.0.0/24/1", 1400, none, Failure::invalidCIDR},
        {"CIDR error beats MTU", "10.0.0.1", "nope", 0, none, Failure::invalidCIDR},
        {"/31", "10.0.0.1", "10.0.0.0/31", 1400, none, Failure::prefixOutOfRange},
        {"/7", "10.0.0.1", "10.0.0.0/7", 1400, none, Failure::prefixOutOfRange},
        {"/0", "10.0.0.1", "0.0.0.0/0", 1400, none, Failure::prefixOutOfRange},
        {"/8 accepted", "10.1.2.3", "10.0.0.0/8", 1400, none, std::nullopt},
        {"/30 accepted", "10.0.0.1", "10.0.0.0/30", 1400, none, std::nullopt},
        {"outside", "10.0.1.1", "10.0.0.0/24", 1400, none, Failure::addressOutsideCIDR},
        {"host bits of the CIDR ignored", "10.0.0.5", "10.0.0.9/24", 1400, none, std::nullopt},
        {"network", "10.0.0.0", "10.0.0.0/24", 1400, none, Failure::networkOrBroadcastAddress},
        {"broadcast", "10.0.0.255", "10.0.0.0/24", 1400, none, Failure::networkOrBroadcastAddress},
        {"network of a block written with host bits", "10.0.0.0", "10.0.0.7/24", 1400, none,
         Failure::networkOrBroadcastAddress},
        {"MTU 575", "10.0.0.2", "10.0.0.0/24", 575, none, Failure::mtuOutOfRange},
        {"MTU 9001", "10.0.0.2", "10.0.0.0/24", 9001, none, Failure::mtuOutOfRange},
        {"MTU 576", "10.0.0.2", "10.0.0.0/24", 576, none, std::nullopt},
        {"MTU 9000", "10.0.0.2", "10.0.0.0/24", 9000, none, std::nullopt},
        {"MTU error beats reserved", "127.0.0.2", "127.0.0.0/24", 100, none, Failure::mtuOutOfRange},
        {"loopback", "127.10.0.1", "127.10.0.0/16", 1400, none, Failure::overlapsReservedRange},
        {"link-local", "169.254.5.1", "169.254.5.0/24", 1400, none, Failure::overlapsReservedRange},
        {"class E", "240.0.0.1", "240.0.0.0/24", 1400, none, Failure::overlapsReservedRange},
        {"multicast", "224.0.0.1", "224.0.0.0/24", 1400, none, Failure::overlapsReservedRange},
        {"this network", "0.0.0.1", "0.0.0.0/24", 1400, none, Failure::overlapsReservedRange},
        {"block holding a reserved range", "126.0.0.1", "126.0.0.0/7", 1400, none,
         Failure::prefixOutOfRange},
        {"wide block reaching into multicast", "192.0.0.1", "192.0.0.0/8", 1400, none, std::nullopt},
        {"last block below multicast", "223.255.255.1", "223.255.255.0/24", 1400, none, std::nullopt},
        {"reserved beats gateway", "127.0.0.2", "127.0.0.0/24", 1400, texts("127.0.0.1", {}),
         Failure::overlapsReservedRange},
        {"gateway inside", "10.0.0.2", "10.0.0.0/24", 1400, gateway, Failure::containsDefaultGateway},
        {"gateway elsewhere", "10.9.0.2", "10.9.0.0/24", 1400, gateway, std::nullopt},
        {"IPv6 gateway skipped", "10.0.0.2", "10.0.0.0/24", 1400, texts("fe80::1", {}), std::nullopt},
        {"gateway beats subnet", "10.0.0.2", "10.0.0.0/24", 1400, texts("10.0.0.1", {"10.0.0.0/24"}),
         Failure::containsDefaultGateway},
        {"subnet equal", "192.168.1.2", "192.168.1.0/24", 1400, lan, Failure::insideActiveSubnet},
        {"subnet nested", "192.168.1.129", "192.168.1.128/25", 1400, lan, Failure::insideActiveSubnet},
        {"subnet contained, not inside", "192.168.0.1", "192.168.0.0/16", 1400, lan, std::nullopt},
        {"subnet elsewhere", "192.168.2.1", "192.168.2.0/24", 1400, lan, std::nullopt},
        {"/0 subnet holds every request", "10.0.0.2", "10.0.0.0/24", 1400, texts(std::nullopt, {"1.2.3.4/0"}),
         Failure::insideActiveSubnet},
        {"unparsable subnets skipped", "10.0.0.2", "10.0.0.0/24", 1400,
         texts("garbage", {"10.0.0.0", "10.0.0.0/", "10.0.0.0/33", "10.0.0.0/8/1", "", "fe80::1/64"}),
         std::nullopt},
        {"later subnet still checked", "10.0.0.2", "10.0.0.0/24", 1400,
         texts(std::nullopt, {"junk", "127.0.0.1/8", "10.0.0.1/16"}), Failure::insideActiveSubnet},
    };
    for (const auto& c : cases) {
        const auto validation = TunRequestValidation::validate(c.ipv4, c.cidr, c.mtu, c.environment);
        EXPECT_EQ(TunRequestValidation::failureOf(validation), c.expected) << c.name;
        // get_if gives null for a refused request, so these checks run for accepted rows only.
        if (const auto* request = std::get_if<ValidatedTunRequest>(&validation)) {
            // The request carries the values it was checked as, the CIDR as written.
            EXPECT_EQ(request->address(), IPv4Address::parse(c.ipv4)) << c.name;
            EXPECT_EQ(request->cidr(), IPv4CIDR::parse(c.cidr)) << c.name;
            EXPECT_EQ(request->mtu(), c.mtu) << c.name;
        }
    }
}

TEST(TunRequestValidation, FailureTexts) {
    // The limits named in these sentences repeat the ones validate enforces, so a changed limit
    // has to be changed in the text too.
    const std::pair<Failure, const char*> texts[] = {
        {Failure::invalidAddress, "not a valid IPv4 address"},
        {Failure::invalidCIDR, "not a valid IPv4 CIDR block"},
        {Failure::prefixOutOfRange, "the CIDR prefix must be between /8 and /30"},
        {Failure::addressOutsideCIDR, "the overlay IP is not inside its own CIDR"},
        {Failure::networkOrBroadcastAddress, "the overlay IP is the network or broadcast address"},
        {Failure::mtuOutOfRange, "the MTU must be between 576 and 9000"},
        {Failure::overlapsReservedRange, "the overlay CIDR overlaps a reserved address range"},
        {Failure::containsDefaultGateway, "the overlay CIDR contains the default gateway"},
        {Failure::insideActiveSubnet, "the overlay CIDR is equal to or inside an active interface's subnet"},
    };
    for (const auto& [failure, text] : texts) {
        EXPECT_EQ(TunRequestValidation::errorDescription(failure), text);
        // The exception form carries both the sentence and the enum value, so a catcher can show
        // the one and branch on the other. EXPECT_STREQ compares the characters, where a plain
        // EXPECT_EQ would compare pointers.
        const TunRequestValidation::Error error(failure);
        EXPECT_STREQ(error.what(), text);
        EXPECT_EQ(error.failure(), failure);
    }
}

TEST(TunRequestValidation, ReservedRangesAreParsedOnceForEveryThread) {
    // Sized before the threads start: each one holds a reference to its own slot, which growing
    // the vector would invalidate, and since no two share a slot the writes need no lock.
    std::vector<const void*> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen) {
        threads.emplace_back([&slot] { slot = &TunRequestValidation::reservedRanges(); });
    }
    // Joining comes before reading: it makes the writes to the slots visible here, and a
    // std::thread destroyed while still joinable ends the program.
    for (auto& thread : threads) {
        thread.join();
    }
    // Eight equal addresses collapse to one element; a second table built by a racing thread would
    // add another.
    EXPECT_EQ(std::set<const void*>(seen.begin(), seen.end()).size(), 1u);
    const auto& ranges = TunRequestValidation::reservedRanges();
    // The ranges are checked by index, so their order is fixed too.
    EXPECT_EQ(ranges[0], (IPv4CIDR{{0}, 8}));
    EXPECT_EQ(ranges[1], (IPv4CIDR{{0x7F000000}, 8}));
    EXPECT_EQ(ranges[2], (IPv4CIDR{{0xA9FE0000}, 16}));
    EXPECT_EQ(ranges[3], (IPv4CIDR{{0xE0000000}, 3}));
}

}  // namespace
}  // namespace zendrova
