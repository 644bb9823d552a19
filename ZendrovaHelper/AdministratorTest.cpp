/*
 * Judges a user by the primary group first, then by the full group list, then by the member lists
 * of the configured groups. The answer is false whenever no membership could be established; a
 * failed user lookup also leaves its error in errno.
 */
#include "AdministratorTest.hpp"

#include "zendrova/common/TextTrim.hpp"

#include <algorithm>
#include <cerrno>

namespace zendrova {

bool AdministratorTest::isAdministrator(uid_t uid) const {
    const auto found = user(uid);
    if (!found) {
        errno = found.error();
        return false;
    }
    const auto& account = *found;
    // The lookup can succeed and still find no user, and the group queries below need a name.
    if (!account || account->name.empty()) {
        return false;
    }
    const auto administrators = existingGroupIDs();
    if (administrators.empty()) {
        return false;
    }
    const auto isAdministratorGroup = [&](gid_t gid) {
        return std::ranges::find(administrators, gid) != administrators.end();
    };
    if (isAdministratorGroup(account->primaryGroup)) {
        return true;
    }
    // Tries 64, 128 and so on up to 4096 entries, and judges only a complete list. A user whose
    // groups do not fit even then gets false.
    for (std::size_t capacity = initialGroupCapacity; capacity <= maximumGroupCapacity; capacity *= 2) {
        const auto list = groupList(account->name, account->primaryGroup, capacity);
        if (!list.complete) {
            continue;
        }
        return std::ranges::any_of(list.groups, isAdministratorGroup) || listedInAdministratorsGroup(account->name);
    }
    return false;
}

bool AdministratorTest::listedInAdministratorsGroup(const std::string& userName) const {
    for (const auto& name : groups) {
        const auto found = groupMembers(name);
        if (!found) {
            errno = found.error();
            return false;  // the lookup failed: errno says why, and no verdict is given
        }
        const auto& members = *found;
        if (!members) {
            continue;
        }
        if (std::ranges::find(*members, userName) != members->end()) {
            return true;
        }
    }
    // Tells a finished search from the failed lookup above, as both return false.
    errno = 0;
    return false;
}

std::vector<gid_t> AdministratorTest::existingGroupIDs() const {
    std::vector<gid_t> ids;
    for (const auto& name : groups) {
        const auto id = groupID(name);
        if (!id) {
            // A failed lookup skips this group only; the names after it are still looked up.
            errno = id.error();
        } else if (*id) {
            ids.push_back(**id);
        }
    }
    return ids;
}

std::vector<std::string> AdministratorTest::groupNames(std::string_view list) {
    std::vector<std::string> names;
    while (!list.empty()) {
        const auto comma = list.find(',');
        const auto name = text::trimBlanks(list.substr(0, comma));
        // Moves past the comma, or ends the loop after the last name: "sudo,,wheel" gives sudo, an
        // empty piece that is dropped, then wheel.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (!name.empty()) {
            names.emplace_back(name);
        }
    }
    return names;
}

}  // namespace zendrova
