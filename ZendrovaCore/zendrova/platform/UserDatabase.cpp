#include "zendrova/platform/UserDatabase.hpp"

#include "zendrova/common/TextTrim.hpp"

#include <grp.h>
#include <pwd.h>

#include <cerrno>

namespace zendrova::UserDatabase {
namespace {

// Runs a reentrant lookup, growing its scratch buffer while the C library asks for more.
template <typename Record, typename Lookup>
bool lookUp(Record& record, Lookup lookup) {
    std::vector<char> scratch(1024);
    for (;;) {
        Record* result = nullptr;
        const int error = lookup(&record, scratch.data(), scratch.size(), &result);
        if (error == ERANGE && scratch.size() < (1u << 20)) {
            scratch.resize(scratch.size() * 2);
            continue;
        }
        if (error != 0) {
            errno = error;  // callers tell a failed lookup (out of descriptors, say) from a missing entry
        }
        return error == 0 && result != nullptr;
    }
}

}  // namespace

std::optional<User> user(uid_t uid) {
    std::optional<User> found;
    passwd entry{};
    const bool ok = lookUp(entry, [&](passwd* record, char* buffer, std::size_t size, passwd** result) {
        const int error = ::getpwuid_r(uid, record, buffer, size, result);
        if (error == 0 && *result != nullptr) {
            found = User{record->pw_name ? record->pw_name : "", record->pw_dir ? record->pw_dir : "",
                         record->pw_gid};
        }
        return error;
    });
    return ok ? found : std::nullopt;
}

std::optional<gid_t> groupID(const std::string& name) {
    // The C lookup reads the name up to a NUL byte: "wheel\0x" would find wheel.
    if (text::holdsNulByte(name)) {
        return std::nullopt;
    }
    group entry{};
    std::optional<gid_t> found;
    const bool ok = lookUp(entry, [&](group* record, char* buffer, std::size_t size, group** result) {
        const int error = ::getgrnam_r(name.c_str(), record, buffer, size, result);
        if (error == 0 && *result != nullptr) {
            found = record->gr_gid;
        }
        return error;
    });
    return ok ? found : std::nullopt;
}

std::optional<std::vector<std::string>> groupMembers(const std::string& name) {
    errno = 0;
    if (text::holdsNulByte(name)) {
        return std::nullopt;
    }
    group entry{};
    std::optional<std::vector<std::string>> found;
    const bool ok = lookUp(entry, [&](group* record, char* buffer, std::size_t size, group** result) {
        const int error = ::getgrnam_r(name.c_str(), record, buffer, size, result);
        if (error == 0 && *result != nullptr) {
            found.emplace();
            for (char** member = record->gr_mem; member != nullptr && *member != nullptr; ++member) {
                found->emplace_back(*member);
            }
        }
        return error;
    });
    return ok ? found : std::nullopt;
}

GroupList groupList(const std::string& userName, gid_t primaryGroup, std::size_t capacity) {
    GroupList list;
    if (text::holdsNulByte(userName)) {
        return list;  // no such user: nothing, and not complete
    }
    list.groups.resize(capacity);
    int count = static_cast<int>(capacity);
    list.complete = ::getgrouplist(userName.c_str(), primaryGroup, list.groups.data(), &count) != -1;
    list.count = count;
    if (static_cast<std::size_t>(count) < capacity && count >= 0) {
        list.groups.resize(static_cast<std::size_t>(count));
    }
    return list;
}

}  // namespace zendrova::UserDatabase
