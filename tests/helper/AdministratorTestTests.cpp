#include "AdministratorTest.hpp"

#include <gtest/gtest.h>

#include <map>
#include <numeric>

namespace zendrova {
namespace {

constexpr gid_t adminID = 80;

// A user database in memory: one user in `groupCount` groups, the admin group at `adminAt`.
struct FakeDatabase {
    std::optional<UserDatabase::User> account = UserDatabase::User{"ada", "/home/ada", 1000};
    std::optional<gid_t> admin = adminID;
    std::size_t groupCount = 3;
    std::optional<std::size_t> adminAt;
    std::vector<std::size_t> capacitiesAsked;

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
            if (adminAt) {
                all[*adminAt] = adminID;
            }
            UserDatabase::GroupList list;
            list.count = static_cast<int>(groupCount);
            list.complete = groupCount <= capacity;
            all.resize(std::min(capacity, groupCount));
            list.groups = all;
            return list;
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
    EXPECT_EQ(database.capacitiesAsked, (std::vector<std::size_t>{64, 128}));
}

TEST(AdministratorTestTest, MoreGroupsThanTheLargestBufferIsRefusedAfterSevenCalls) {
    FakeDatabase database;
    database.groupCount = 5000;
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
    noName.account->primaryGroup = adminID;
    EXPECT_FALSE(noName.test().isAdministrator(501));

    FakeDatabase noAdminGroup;
    noAdminGroup.admin.reset();
    noAdminGroup.adminAt = 1;
    EXPECT_FALSE(noAdminGroup.test().isAdministrator(501));

    FakeDatabase notMember;
    EXPECT_FALSE(notMember.test().isAdministrator(501));
}

// The machine's administrators' groups: whichever of the configured ones exist.
struct GroupsCase {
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
        UserDatabase::GroupList list{true, 0, {primary}};
        list.groups.insert(list.groups.end(), c.memberOf.begin(), c.memberOf.end());
        list.count = static_cast<int>(list.groups.size());
        return list;
    };
    EXPECT_EQ(test.isAdministrator(1000), c.administrator);
}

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
    EXPECT_EQ(AdministratorTest::groupNames(" admin ,, wheel,"), (std::vector<std::string>{"admin", "wheel"}));
    EXPECT_TRUE(AdministratorTest::groupNames("").empty());
}

}  // namespace
}  // namespace zendrova
