/*
 * Counts the uses of a descriptor under a mutex so that closing falls into two steps: close shuts
 * the socket down and bars new uses, then the descriptor is released by close itself or by the
 * endUse that brings the count to zero.
 */
#include "zendrova/platform/SharedSocket.hpp"

#include <sys/socket.h>

#include <utility>

namespace zendrova {

SharedSocket::Use::~Use() {
    if (owner_ != nullptr) {
        owner_->endUse();
    }
}

// Clearing the source's owner keeps its destructor from ending the same use twice.
SharedSocket::Use::Use(Use&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), descriptor_(other.descriptor_) {}

int SharedSocket::number() const {
    const std::lock_guard guard(lock_);
    return descriptor_.get();
}

std::optional<SharedSocket::Use> SharedSocket::use() {
    const std::lock_guard guard(lock_);
    if (closed_ || !descriptor_) {
        return std::nullopt;
    }
    ++uses_;
    return Use(*this, descriptor_.get());
}

void SharedSocket::endUse() noexcept {
    UniqueFd released;
    {
        const std::lock_guard guard(lock_);
        if (--uses_ == 0 && closed_) {
            released = std::move(descriptor_);
        }
    }
    // `released` closes the descriptor here, outside the lock.
}

// The lock stays held across the system call so that the number cannot be released in between.
bool SharedSocket::shutdown() noexcept {
    const std::lock_guard guard(lock_);
    if (closed_ || !descriptor_) {
        return false;
    }
    (void)::shutdown(descriptor_.get(), SHUT_RDWR);
    return true;
}

void SharedSocket::close() noexcept {
    UniqueFd released;
    {
        const std::lock_guard guard(lock_);
        if (closed_) {
            return;
        }
        closed_ = true;
        if (descriptor_) {
            (void)::shutdown(descriptor_.get(), SHUT_RDWR);
        }
        // With two uses in progress the descriptor stays; the second endUse releases it.
        if (uses_ == 0) {
            released = std::move(descriptor_);
        }
    }
}

}  // namespace zendrova
