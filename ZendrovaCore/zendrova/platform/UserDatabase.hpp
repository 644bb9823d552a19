// Internal to the library: not installed.
#pragma once

#include "zendrova/platform/SystemResult.hpp"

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

// Each lookup gives nothing when the database has no such entry, and fails with the C library's
// error when the lookup itself failed (out of descriptors, say), so a failure is never taken for
// a missing entry. A name holding a NUL byte names no entry (the C lookup would stop at it).

// getpwuid_r.
SystemResult<std::optional<User>> user(uid_t uid);

// getgrnam_r: the group's id.
SystemResult<std::optional<gid_t>> groupID(const std::string& name);

// getgrnam_r: the names of the group's listed members.
SystemResult<std::optional<std::vector<std::string>>> groupMembers(const std::string& name);

// getgrouplist into a buffer of `capacity` entries. `count` is the number of groups the call
// reported (which may exceed the capacity); `groups` holds at most `capacity` of them.
struct GroupList {
    bool complete = false;  // false: the buffer was too small, or the name cannot be looked up
    int count = 0;
    std::vector<gid_t> groups;
};
GroupList groupList(const std::string& userName, gid_t primaryGroup, std::size_t capacity);

}  // namespace zendrova::UserDatabase
