#pragma once

#include "platform/UserDatabase.hpp"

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
    // and Arch "wheel", others "admin". A distribution may name others at build time.
    static constexpr std::string_view configuredGroups = ZENDROVA_ADMIN_GROUPS;
    static constexpr std::size_t initialGroupCapacity = 64;
    static constexpr std::size_t maximumGroupCapacity = 4096;

    std::vector<std::string> groups = groupNames(configuredGroups);
    std::function<std::optional<UserDatabase::User>(uid_t)> user = UserDatabase::user;
    std::function<std::optional<gid_t>(const std::string&)> groupID = UserDatabase::groupID;
    std::function<UserDatabase::GroupList(const std::string&, gid_t, std::size_t)> groupList = UserDatabase::groupList;

    bool isAdministrator(uid_t uid) const;
    // The ids of those of `groups` that exist, in order.
    std::vector<gid_t> existingGroupIDs() const;

    // The names in a comma-separated list, blanks and empty entries left out.
    static std::vector<std::string> groupNames(std::string_view list);
};

}  // namespace zendrova
