#include "zendrova/platform/UserDatabase.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zendrova {
namespace {

// The C lookups read names up to a NUL byte: "root\0x" must not find root's group or groups.
TEST(UserDatabase, NamesWithANulByteFindNothing) {
    ASSERT_EQ(UserDatabase::groupID("root"), gid_t{0});
    const std::string withNul("root\0x", 6);
    EXPECT_EQ(UserDatabase::groupID(withNul), std::nullopt);
    const auto list = UserDatabase::groupList(withNul, 0, 64);
    EXPECT_FALSE(list.complete);
    EXPECT_TRUE(list.groups.empty());
    EXPECT_TRUE(UserDatabase::groupList("root", 0, 64).complete);
}

}  // namespace
}  // namespace zendrova
