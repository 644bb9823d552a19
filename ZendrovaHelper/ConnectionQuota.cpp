#include "ConnectionQuota.hpp"

namespace zendrova {

bool ConnectionQuota::take(uid_t uid) {
    auto& count = held_[uid];
    if (count >= perUser_) {
        return false;
    }
    ++count;
    return true;
}

void ConnectionQuota::release(uid_t uid) {
    const auto found = held_.find(uid);
    if (found == held_.end()) {
        return;
    }
    if (--found->second == 0) {
        held_.erase(found);  // the map holds only users with connections
    }
}

std::size_t ConnectionQuota::held(uid_t uid) const {
    const auto found = held_.find(uid);
    return found == held_.end() ? 0 : found->second;
}

}  // namespace zendrova
