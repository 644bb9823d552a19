#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>

namespace zendrova {

// How many connections each user holds at once, so that one user's client cannot take every
// thread and descriptor of the helper. A plain value; the service guards it with a lock.
class ConnectionQuota {
public:
    explicit ConnectionQuota(std::size_t perUser) : perUser_(perUser) {}

    std::size_t perUser() const { return perUser_; }
    // Takes one of the user's places; false when the user already holds them all.
    bool take(uid_t uid);
    void release(uid_t uid);
    std::size_t held(uid_t uid) const;

private:
    std::size_t perUser_;
    std::map<uid_t, std::size_t> held_;
};

}  // namespace zendrova
