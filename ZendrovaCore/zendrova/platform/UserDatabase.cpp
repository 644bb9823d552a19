/*
 * Turns the C library's user and group queries into values that own their data. The reentrant
 * lookups share one retry loop, which keeps failure, absence and a found record apart and lets a
 * callback copy out what is wanted. The group list query makes a single attempt with the caller's
 * capacity and leaves retrying to the caller.
 */
#include "zendrova/platform/UserDatabase.hpp"

#include "zendrova/common/TextTrim.hpp"

#include <grp.h>
#include <pwd.h>

#include <cerrno>

namespace zendrova::UserDatabase {
namespace {

// Runs a reentrant lookup, growing its scratch buffer while the C library asks for more, and
// hands the found record to `take`.
template <typename Value, typename Record, typename Lookup, typename Take>
SystemResult<std::optional<Value>> lookUp(Lookup lookup, Take take) {
    std::vector<char> scratch(1024);
    for (;;) {
        Record record{};
        Record* result = nullptr;
        const int error = lookup(&record, scratch.data(), scratch.size(), &result);
        // ERANGE means the buffer was too small. It doubles from 1024 bytes up to 1 MiB; ERANGE at
        // that size falls through and is returned as a failure.
        if (error == ERANGE && scratch.size() < (1u << 20)) {
            scratch.resize(scratch.size() * 2);
            continue;
        }
        if (error != 0) {
            return SystemFailure{error};
        }
        if (result == nullptr) {
            return std::optional<Value>();
        }
        // The record's strings lie in scratch, so `take` must return copies that outlive it.
        return std::optional<Value>(take(*result));
    }
}

template <typename Value, typename Take>
SystemResult<std::optional<Value>> lookUpGroup(const std::string& name, Take take) {
    if (text::holdsNulByte(name)) {
        return std::optional<Value>();
    }
    return lookUp<Value, group>(
        [&](group* record, char* buffer, std::size_t size, group** result) {
            return ::getgrnam_r(name.c_str(), record, buffer, size, result);
        },
        take);
}

}  // namespace

SystemResult<std::optional<User>> user(uid_t uid) {
    return lookUp<User, passwd>(
        [&](passwd* record, char* buffer, std::size_t size, passwd** result) {
            return ::getpwuid_r(uid, record, buffer, size, result);
        },
        [](const passwd& record) {
            // A null field becomes an empty string, as std::string must not be built from a null
            // pointer.
            return User{record.pw_name ? record.pw_name : "", record.pw_dir ? record.pw_dir : "", record.pw_gid};
        });
}

SystemResult<std::optional<gid_t>> groupID(const std::string& name) {
    return lookUpGroup<gid_t>(name, [](const group& record) { return record.gr_gid; });
}

SystemResult<std::optional<std::vector<std::string>>> groupMembers(const std::string& name) {
    return lookUpGroup<std::vector<std::string>>(name, [](const group& record) {
        std::vector<std::string> members;
        for (char** member = record.gr_mem; member != nullptr && *member != nullptr; ++member) {
            members.emplace_back(*member);
        }
        return members;
    });
}

GroupList groupList(const std::string& userName, gid_t primaryGroup, std::size_t capacity) {
    GroupList list;
    if (text::holdsNulByte(userName)) {
        return list;  // no such user: nothing, and not complete
    }
    list.groups.resize(capacity);
    int count = static_cast<int>(capacity);
    // With room for 64 and 100 groups to report, glibc returns -1 and sets count to 100, while
    // `groups` keeps 64 entries.
    list.complete = ::getgrouplist(userName.c_str(), primaryGroup, list.groups.data(), &count) != -1;
    list.count = count;
    // Drops the unused entries, whose zeros would otherwise read as gid 0.
    if (static_cast<std::size_t>(count) < capacity && count >= 0) {
        list.groups.resize(static_cast<std::size_t>(count));
    }
    return list;
}

}  // namespace zendrova::UserDatabase
