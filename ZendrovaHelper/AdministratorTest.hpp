#pragma once

#include "platform/UserDatabase.hpp"

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace zendrova {

// Decides whether a user belongs to the administrators' group, through the lookups it is given.
struct AdministratorTest {
    std::function<std::optional<UserDatabase::User>(uid_t)> user = UserDatabase::user;
    std::function<std::optional<gid_t>(const std::string&)> groupID = UserDatabase::groupID;
    std::function<UserDatabase::GroupList(const std::string&, gid_t, std::size_t)> groupList =
        UserDatabase::groupList;

    // The group administrators belong to; a distribution may name another at build time.
    static constexpr const char* adminGroup = ZENDROVA_ADMIN_GROUP;
    static constexpr std::size_t initialGroupCapacity = 64;
    static constexpr std::size_t maximumGroupCapacity = 4096;

    bool isAdministrator(uid_t uid) const;
};

}  // namespace zendrova
