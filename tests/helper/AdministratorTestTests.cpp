/*
 * Checks how AdministratorTest decides whether a uid belongs to an administrators' group. Its
 * lookups are replaceable function members, so most tests feed it invented accounts, group ids,
 * group lists and member lists, then look at the verdict, the buffer sizes requested and the errno
 * left behind. One test keeps the C library's group lookups and runs them in a forked child with
 * its own /etc/group and a low descriptor limit. The parameterized cases at the end vary which of
 * several configured groups exist.
 */
#include "AdministratorTest.hpp"
#include "ConnectionAdmission.hpp"
#include "support/TestSupport.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <numeric>

namespace zendrova {
namespace {

// Lies outside the ids the fake hands out, which count up from 2000, so it appears in a group list
// only where `adminAt` puts it.
constexpr gid_t adminID = 80;

// A user database in memory: one user in `groupCount` groups, the admin group at `adminAt`.
struct FakeDatabase {
    std::optional<UserDatabase::User> account = UserDatabase::User{"ada", "/home/ada", 1000};
    std::optional<gid_t> admin = adminID;
    std::size_t groupCount = 3;
    // An index into the full list, so it must be below `groupCount`. Unset, the user is in no
    // admin group.
    std::optional<std::size_t> adminAt;
    std::vector<std::size_t> capacitiesAsked;
    // An empty vector is a group without listed members, while nullopt is a group that no longer
    // exists.
    std::optional<std::vector<std::string>> adminMembers = std::vector<std::string>{};
    int membersError = 0;
    int errorLeftByGroupList = 0;

    // The lambdas capture this object, so the returned test must not outlive the database it came
    // from.
    AdministratorTest test() {
        AdministratorTest t;
        t.user = [this](uid_t) { return account; };
        t.groups = {"admin"};
        t.groupID = [this](const std::string& name) {
            EXPECT_EQ(name, "admin");
            return admin;
        };
        t.groupList = [this](const std::string&, gid_t, std::size_t capacity) {
            capacitiesAsked.push_back(capacity);
            std::vector<gid_t> all(groupCount);
            std::iota(all.begin(), all.end(), gid_t{2000});
            // Placed before the list is cut to `capacity`, so an admin group at index 98 is
            // missing from a 64-entry answer.
            if (adminAt) {
                all[*adminAt] = adminID;
            }
            UserDatabase::GroupList list;
            // The count is the full number even when the list is cut short: 100 groups at capacity
            // 64 give count 100, 64 entries and `complete` false.
            list.count = static_cast<int>(groupCount);
            list.complete = groupCount <= capacity;
            all.resize(std::min(capacity, groupCount));
            list.groups = all;
            // Set after the vector work, whose allocations could otherwise change errno.
            errno = errorLeftByGroupList;
            return list;
        };
        t.groupMembers = [this](const std::string&) -> SystemResult<std::optional<std::vector<std::string>>> {
            if (membersError != 0) {
                return SystemFailure{membersError};
            }
            return adminMembers;
        };
        return t;
    }
};

TEST(AdministratorTestTest, PrimaryGroupAdminNeedsNoGroupList) {
    FakeDatabase database;
    database.account->primaryGroup = adminID;
    EXPECT_TRUE(database.test().isAdministrator(501));
    EXPECT_TRUE(database.capacitiesAsked.empty());
}

TEST(AdministratorTestTest, GroupBufferGrowsUntilTheListFits) {
    FakeDatabase database;
    database.groupCount = 100;
    database.adminAt = 98;
    EXPECT_TRUE(database.test().isAdministrator(501));
    // 100 groups do not fit in 64 entries but do in 128, and index 98 is visible only in the
    // second answer.
    EXPECT_EQ(database.capacitiesAsked, (std::vector<std::size_t>{64, 128}));
}

TEST(AdministratorTestTest, MoreGroupsThanTheLargestBufferIsRefusedAfterSevenCalls) {
    FakeDatabase database;
    database.groupCount = 5000;
    // Index 0 puts the admin group into even the shortest partial list, so the refusal shows that
    // an incomplete list admits nobody.
    database.adminAt = 0;
    EXPECT_FALSE(database.test().isAdministrator(501));
    EXPECT_EQ(database.capacitiesAsked, (std::vector<std::size_t>{64, 128, 256, 512, 1024, 2048, 4096}));
}

TEST(AdministratorTestTest, RefusalsWithoutAccountNameOrAdminGroup) {
    FakeDatabase noAccount;
    noAccount.account.reset();
    EXPECT_FALSE(noAccount.test().isAdministrator(501));

    FakeDatabase noName;
    noName.account->name.clear();
    // The admin primary group would be enough by itself, so this refusal can come only from the
    // empty name.
    noName.account->primaryGroup = adminID;
    EXPECT_FALSE(noName.test().isAdministrator(501));

    FakeDatabase noAdminGroup;
    noAdminGroup.admin.reset();
    // The list does contain gid 80, but with the name "admin" unresolved there is nothing to match
    // it against.
    noAdminGroup.adminAt = 1;
    EXPECT_FALSE(noAdminGroup.test().isAdministrator(501));

    FakeDatabase notMember;
    EXPECT_FALSE(notMember.test().isAdministrator(501));
}

// getgrouplist that runs out of descriptors quietly lists the primary group alone, so its "no"
// is checked against the administrators' groups' member lists: a lookup that fails is no
// verdict (errno says why), a listed member is an administrator, and a true "no" leaves no stale
// error behind to be taken for exhaustion.
TEST(AdministratorTestTest, ANegativeGroupListIsConfirmedByLookupsThatReportFailures) {
    struct Case {
        const char* name;
        std::optional<std::vector<std::string>> members;
        int membersError;
        int errorLeftByGroupList;
        bool administrator;
        // A negative value means errno is not checked for that case.
        int errorAfter;
    };
    for (const auto& c : {Case{"member lookup out of descriptors", std::nullopt, EMFILE, 0, false, EMFILE},
                          Case{"listed though the group list missed it", std::vector<std::string>{"bob", "ada"}, 0,
                               EMFILE, true, -1},
                          Case{"not listed, stale error", std::vector<std::string>{"bob"}, 0, EMFILE, false, 0},
                          Case{"group gone meanwhile", std::nullopt, 0, 0, false, 0}}) {
        FakeDatabase database;
        // A complete list of one ordinary group, so the verdict has to come from the member
        // lookup.
        database.groupCount = 1;
        database.adminMembers = c.members;
        database.membersError = c.membersError;
        database.errorLeftByGroupList = c.errorLeftByGroupList;
        EXPECT_EQ(database.test().isAdministrator(501), c.administrator) << c.name;
        if (c.errorAfter >= 0) {
            // errno must be read before any further library call that could overwrite it.
            EXPECT_EQ(errno, c.errorAfter) << c.name;
        }
    }
}

// The same with the C library's own lookups, in a child that sees fixture account files and runs
// out of descriptors just before the group list is fetched, at the limit the helper's exhaustion
// tests use.
TEST(AdministratorTestTest, RunningOutOfDescriptorsDuringTheGroupListIsExhaustionNotRefusal) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "fixture account files need a mount namespace (root)";
    }
    const test::TemporaryDirectory directory;
    const auto groupFile = directory.path() / "group";
    // The account's primary group is 1502 and the admin group is 1500, so "many" is an
    // administrator only through the member list.
    test::writeFile(groupFile, "root:x:0:\nstaff:x:1502:\nadmin:x:1500:many\n");
    const pid_t child = ::fork();
    // The child leaves through _exit on every path, so it never runs the destructors or exit
    // handlers it inherited from the parent.
    if (child == 0) {
        // Mounts are made private before the bind mount; with shared propagation, the fixture
        // would also replace /etc/group outside the child's namespace.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(groupFile.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) != 0) {
            ::_exit(10);
        }
        const struct rlimit limit {40, 40};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            ::_exit(11);
        }
        AdministratorTest test;
        test.groups = {"admin"};
        test.user = [](uid_t) { return std::optional(UserDatabase::User{"many", "/home/many", 1502}); };
        if (!test.isAdministrator(1502)) {
            ::_exit(12);  // with descriptors to spare, "many" is an administrator
        }
        test.groupList = [](const std::string& name, gid_t primary, std::size_t capacity) {
            // The descriptors are kept open on purpose until open fails, and are released when the
            // child exits.
            while (::open("/dev/null", O_RDONLY) >= 0) {
            }
            return UserDatabase::groupList(name, primary, capacity);
        };
        errno = 0;
        // Exit status 0 means refused with an exhaustion errno, 13 means admitted, and 14 means
        // refused with errno not showing exhaustion.
        const bool administrator = test.isAdministrator(1502);
        ::_exit(administrator ? 13 : ConnectionAdmission::isExhaustion(errno) ? 0 : 14);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status; otherwise 10 to 14 tell which step failed.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The machine's administrators' groups: whichever of the configured ones exist.
struct GroupsCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::map<std::string, gid_t> existing;
    gid_t primary;
    std::vector<gid_t> memberOf;
    bool administrator;
};

class AdministratorGroupsTest : public ::testing::TestWithParam<GroupsCase> {};

TEST_P(AdministratorGroupsTest, AnyExistingGroupOfTheListAdmits) {
    const auto& c = GetParam();
    AdministratorTest test;
    test.groups = {"admin", "sudo", "wheel"};
    test.user = [&](uid_t) { return std::optional(UserDatabase::User{"ada", "/home/ada", c.primary}); };
    test.groupID = [&](const std::string& name) -> std::optional<gid_t> {
        const auto found = c.existing.find(name);
        return found == c.existing.end() ? std::nullopt : std::optional(found->second);
    };
    test.groupList = [&](const std::string&, gid_t primary, std::size_t) {
        // Starts with the primary group, as getgrouplist does, and is always complete, so no
        // larger buffer is needed.
        UserDatabase::GroupList list{true, 0, {primary}};
        list.groups.insert(list.groups.end(), c.memberOf.begin(), c.memberOf.end());
        list.count = static_cast<int>(list.groups.size());
        return list;
    };
    // Empty member lists leave group ids as the only way to be admitted.
    test.groupMembers = [](const std::string&) { return std::optional(std::vector<std::string>{}); };
    EXPECT_EQ(test.isAdministrator(1000), c.administrator);
}

// "NoneOfTheGroupsExists" holds gid 27 yet is refused, because a number counts only when a
// configured name resolves to it.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdministratorGroupsTest,
    ::testing::Values(GroupsCase{"DebianSudoMember", {{"sudo", 27}}, 1000, {27}, true},
                      GroupsCase{"FedoraWheelMember", {{"wheel", 10}}, 1000, {10}, true},
                      GroupsCase{"WheelAsPrimaryGroup", {{"wheel", 10}}, 10, {}, true},
                      GroupsCase{"MemberOfAGroupNotInTheList", {{"sudo", 27}}, 1000, {4, 24}, false},
                      GroupsCase{"NoneOfTheGroupsExists", {}, 27, {27}, false},
                      GroupsCase{"AdminStillCounts", {{"admin", 80}, {"sudo", 27}}, 1000, {80}, true}),
    [](const auto& info) { return info.param.name; });

TEST(AdministratorGroupsTest, TheBuildSettingIsACommaSeparatedList) {
    EXPECT_EQ(AdministratorTest::groupNames("admin,sudo,wheel"), (std::vector<std::string>{"admin", "sudo", "wheel"}));
    // Spaces around a name are trimmed and empty pieces dropped, so a doubled or trailing comma
    // adds no empty group name.
    EXPECT_EQ(AdministratorTest::groupNames(" admin ,, wheel,"), (std::vector<std::string>{"admin", "wheel"}));
    EXPECT_TRUE(AdministratorTest::groupNames("").empty());
}

}  // namespace
}  // namespace zendrova
