/*
 * Pins the text form of UUID values: printing gives 36 characters without lower-case hex letters,
 * and parsing takes either case but only the dashed layout.
 */
#include "zendrova/common/UUID.hpp"

#include <gtest/gtest.h>

namespace zendrova {
namespace {

TEST(UUID, TextIsCanonicalUpperCaseAndRoundTrips) {
    const auto id = UUID::random();
    const std::string text = id.text();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(UUID::parse(text), id);
    EXPECT_NE(UUID::random(), id);
}

TEST(UUID, ParseAcceptsEitherCaseAndNothingElse) {
    const auto lower = UUID::parse("0a1b2c3d-4e5f-4a7b-8c9d-0e1f2a3b4c5d");
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->text(), "0A1B2C3D-4E5F-4A7B-8C9D-0E1F2A3B4C5D");
    // The last three entries are 36 characters long, so a length check alone would let them
    // through.
    for (const char* bad : {"", "0a1b2c3d4e5f4a7b8c9d0e1f2a3b4c5d", "0a1b2c3d-4e5f-4a7b-8c9d-0e1f2a3b4c5",
                            "0a1b2c3d-4e5f-4a7b-8c9d-0e1f2a3b4c5g", "{0a1b2c3d-4e5f-4a7b-8c9d-0e1f2a3b4c}",
                            " 0a1b2c3d-4e5f-4a7b-8c9d-0e1f2a3b4c5"}) {
        EXPECT_FALSE(UUID::parse(bad)) << bad;
    }
}

}  // namespace
}  // namespace zendrova
