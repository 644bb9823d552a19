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
        const auto count = std::min<std::size_t>(static_cast<std::size_t>(std::max(list.count, 0)),
                                                 std::min(capacity, list.groups.size()));
        return std::find(list.groups.begin(), list.groups.begin() + static_cast<std::ptrdiff_t>(count), *admin) !=
               list.groups.begin() + static_cast<std::ptrdiff_t>(count);
    }
    return false;
}

}  // namespace zendrova
