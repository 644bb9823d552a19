/*
 * Checks that a 32-bit address prints as four decimal octets from the high byte down: 0x0A070002
 * splits into 0A, 07, 00, 02 and gives 10.7.0.2.
 */
#include "zendrova/common/IPv4Address.hpp"

#include <gtest/gtest.h>

namespace zendrova {
namespace {

TEST(IPv4AddressText, WritesTheMostSignificantOctetFirst) {
    const struct {
        std::uint32_t value;
        const char* text;
    } cases[] = {
        {0x00000000u, "0.0.0.0"},
        {0xFFFFFFFFu, "255.255.255.255"},
        {0x0A070002u, "10.7.0.2"},
        {0xC0A80A01u, "192.168.10.1"},
        {0x01020304u, "1.2.3.4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IPv4Address{c.value}.text(), c.text);
    }
}

}  // namespace
}  // namespace zendrova
