// Internal to the library: not installed.
#pragma once

#include "zendrova/platform/SystemResult.hpp"
#include "zendrova/platform/UserDatabase.hpp"

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zendrova {

// Decides whether a user belongs to one of the administrators' groups, through the lookups it
// is given.
struct AdministratorTest {
    // The groups whose members administer a machine: Debian and Ubuntu name them "sudo", Fedora
    // and Arch "wheel", others "admin". A distribution may name others at build time; they are
    // compiled into the library, so the helper and its clients always test the same groups.
    static std::string_view configuredGroups();
    static constexpr std::size_t initialGroupCapacity = 64;
    static constexpr std::size_t maximumGroupCapacity = 4096;

    std::vector<std::string> groups = groupNames(configuredGroups());
    std::function<SystemResult<std::optional<UserDatabase::User>>(uid_t)> user = UserDatabase::user;
    std::function<SystemResult<std::optional<gid_t>>(const std::string&)> groupID = UserDatabase::groupID;
    std::function<UserDatabase::GroupList(const std::string&, gid_t, std::size_t)> groupList = UserDatabase::groupList;
    std::function<SystemResult<std::optional<std::vector<std::string>>>(const std::string&)> groupMembers =
        UserDatabase::groupMembers;

    // Whether the user belongs to an administrators' group, or the errno of a lookup that failed
    // (out of descriptors, say) before a verdict: a failure is never a "no".
    SystemResult<bool> isAdministrator(uid_t uid) const;
    // The ids of those of `groups` that exist, in order, or the errno of a lookup that failed.
    SystemResult<std::vector<gid_t>> existingGroupIDs() const;

    // The names in a comma-separated list, blanks and empty entries left out.
    static std::vector<std::string> groupNames(std::string_view list);

private:
    // getgrouplist cannot tell a name service that ran short (out of descriptors, it quietly
    // lists the primary group alone) from a user in no other group, so its negative answer is
    // checked against the member lists of the administrators' groups, whose lookups report
    // their failures.
    SystemResult<bool> listedInAdministratorsGroup(const std::string& userName) const;
};

}  // namespace zendrova
