#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>

namespace zendrova {

// How many connections each user holds at once, so that one user's client cannot take every
// thread and descriptor of the helper. Safe to use from every connection thread.
class ConnectionQuota {
public:
    explicit ConnectionQuota(std::size_t perUser) : perUser_(perUser) {}

    // One of a user's places, given back when it goes away.
    class Place {
    public:
        Place(Place&& other) noexcept : quota_(other.quota_), uid_(other.uid_) { other.quota_ = nullptr; }
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;
        Place& operator=(Place&&) = delete;
        ~Place() {
            if (quota_ != nullptr) {
                quota_->release(uid_);
            }
        }

    private:
        friend class ConnectionQuota;
        Place(ConnectionQuota& quota, uid_t uid) : quota_(&quota), uid_(uid) {}
        ConnectionQuota* quota_;
        uid_t uid_;
    };

    // Takes one of the user's places; nothing when the user already holds them all.
    std::optional<Place> place(uid_t uid);

    std::size_t held(uid_t uid) const;

private:
    // Only a Place counts a place, so none is taken without being given back.
    bool take(uid_t uid);
    void release(uid_t uid);

    std::size_t perUser_;
    mutable std::mutex lock_;
    std::map<uid_t, std::size_t> held_;  // guarded by lock_; only users holding places
};

}  // namespace zendrova
