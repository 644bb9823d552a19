#include "AdministratorTest.hpp"

#include <algorithm>

namespace zendrova {

bool AdministratorTest::isAdministrator(uid_t uid) const {
    const auto account = user(uid);
    if (!account || account->name.empty()) {
        return false;
    }
    const auto admin = groupID(adminGroup);
    if (!admin) {
        return false;
    }
    if (account->primaryGroup == *admin) {
        return true;
    }
    for (std::size_t capacity = initialGroupCapacity; capacity <= maximumGroupCapacity; capacity *= 2) {
        const auto list = groupList(account->name, account->primaryGroup, capacity);
        if (!list.complete) {
            continue;
        }
        return std::ranges::find(list.groups, *admin) != list.groups.end();
    }
    return false;
}

}  // namespace zendrova
