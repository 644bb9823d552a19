// Internal to the library: not installed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zendrova::UserDatabase {

struct User {
    std::string name;
    std::string home;
    gid_t primaryGroup = 0;

    bool operator==(const User&) const = default;
};

// getpwuid_r: nothing when the uid has no entry or the lookup fails (then errno holds its error).
std::optional<User> user(uid_t uid);

// getgrnam_r: the group's id, nothing when it is missing or the lookup fails (then errno holds
// its error).
std::optional<gid_t> groupID(const std::string& name);

// getgrnam_r: the names of the group's listed members, nothing when the group is missing or the
// lookup fails (then errno holds its error, and is 0 for a missing group).
std::optional<std::vector<std::string>> groupMembers(const std::string& name);

// getgrouplist into a buffer of `capacity` entries. `count` is the number of groups the call
// reported (which may exceed the capacity); `groups` holds at most `capacity` of them.
struct GroupList {
    bool complete = false;  // false: the buffer was too small, or the name cannot be looked up
    int count = 0;
    std::vector<gid_t> groups;
};
GroupList groupList(const std::string& userName, gid_t primaryGroup, std::size_t capacity);

}  // namespace zendrova::UserDatabase
