#include "zendrova/platform/UserDatabase.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace zendrova {
namespace {

// The C lookups read names up to a NUL byte: "root\0x" must not find root's group or groups.
TEST(UserDatabase, NamesWithANulByteFindNothing) {
    const auto root = UserDatabase::groupID("root");
    ASSERT_TRUE(root);
    ASSERT_EQ(*root, gid_t{0});
    const std::string withNul("root\0x", 6);
    const auto cut = UserDatabase::groupID(withNul);
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, std::nullopt);
    const auto members = UserDatabase::groupMembers(withNul);
    ASSERT_TRUE(members);
    EXPECT_EQ(*members, std::nullopt);
    const auto list = UserDatabase::groupList(withNul, 0, 64);
    EXPECT_FALSE(list.complete);
    EXPECT_TRUE(list.groups.empty());
    EXPECT_TRUE(UserDatabase::groupList("root", 0, 64).complete);
}

// A missing entry is an empty value; a lookup that could not even open the database is a
// failure with its reason, never "no such user".
TEST(UserDatabase, AFailedLookupIsNotAMissingEntry) {
    const auto nobody = UserDatabase::user(4'000'000'000u);
    ASSERT_TRUE(nobody) << std::strerror(nobody.error());
    EXPECT_EQ(*nobody, std::nullopt);
    const auto missingGroup = UserDatabase::groupID("no-such-group-here");
    ASSERT_TRUE(missingGroup);
    EXPECT_EQ(*missingGroup, std::nullopt);

    // A group that only the files hold (systemd's name service makes up root and nobody without
    // opening anything), looked up in a child whose descriptors have all been taken, so the
    // files cannot be opened. (A passwd lookup that fails so is answered "no such user" by the C
    // library itself once a later service has nothing either: nothing can tell it apart.)
    const auto daemonGroup = UserDatabase::groupMembers("daemon");
    if (!daemonGroup || !*daemonGroup) {
        GTEST_SKIP() << "no group daemon in this machine's account files";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        const struct rlimit limit {32, 32};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            ::_exit(10);
        }
        while (::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
        }
        const auto id = UserDatabase::groupID("daemon");
        const auto members = UserDatabase::groupMembers("daemon");
        ::_exit(id.error() == EMFILE && members.error() == EMFILE ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace zendrova
