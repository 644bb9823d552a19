/*
 * Counts connections per user under one lock. A successful take is handed out as a Place, whose
 * destructor calls release on this quota, so the quota must outlive its Places.
 */
#include "ConnectionQuota.hpp"

namespace zendrova {

std::optional<ConnectionQuota::Place> ConnectionQuota::place(uid_t uid) {
    if (!take(uid)) {
        return std::nullopt;
    }
    return Place(*this, uid);
}

bool ConnectionQuota::take(uid_t uid) {
    const std::lock_guard guard(lock_);
    // A user without an entry starts from the zero that operator[] inserts.
    auto& count = held_[uid];
    if (count >= perUser_) {
        return false;
    }
    ++count;
    return true;
}

void ConnectionQuota::release(uid_t uid) {
    const std::lock_guard guard(lock_);
    const auto found = held_.find(uid);
    if (found == held_.end()) {
        return;
    }
    if (--found->second == 0) {
        held_.erase(found);  // the map holds only users with connections
    }
}

std::size_t ConnectionQuota::held(uid_t uid) const {
    const std::lock_guard guard(lock_);
    const auto found = held_.find(uid);
    return found == held_.end() ? 0 : found->second;
}

}  // namespace zendrova
