#pragma once

#include "zendrova/platform/UniqueFd.hpp"

#include <sys/file.h>

namespace zendrova {

// An advisory whole-file lock (flock) held on an open descriptor: released and closed when the
// value goes away, on every path.
class FileLock {
public:
    FileLock() = default;
    // Takes over a descriptor whose lock is already granted.
    explicit FileLock(UniqueFd fd) noexcept : fd_(std::move(fd)) {}
    ~FileLock() { release(); }
    FileLock(FileLock&&) noexcept = default;
    FileLock& operator=(FileLock&& other) noexcept {
        if (this != &other) {
            release();
            fd_ = std::move(other.fd_);
        }
        return *this;
    }

    bool held() const noexcept { return fd_.valid(); }

    void release() noexcept {
        if (fd_) {
            ::flock(fd_.get(), LOCK_UN);
            fd_.reset();
        }
    }

private:
    UniqueFd fd_;
};

}  // namespace zendrova
