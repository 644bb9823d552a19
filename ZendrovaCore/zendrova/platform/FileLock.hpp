#pragma once

#include "zendrova/platform/UniqueFd.hpp"

#include <sys/file.h>

namespace zendrova {

/// An advisory whole-file lock (flock) held on an open descriptor: released and closed when the
/// value goes away, on every path.
class FileLock {
public:
    /// Holds no lock.
    FileLock() = default;
    /// Takes over a descriptor whose lock is already granted.
    explicit FileLock(UniqueFd fd) noexcept : fd_(std::move(fd)) {}
    /// Releases the lock and closes its descriptor.
    ~FileLock() { release(); }
    /// Takes the lock over; the source holds none afterwards.
    FileLock(FileLock&&) noexcept = default;
    /// Releases the lock held and takes `other`'s over.
    FileLock& operator=(FileLock&& other) noexcept {
        if (this != &other) {
            release();
            fd_ = std::move(other.fd_);
        }
        return *this;
    }

    /// Whether a lock is held.
    bool held() const noexcept { return fd_.valid(); }

    /// Releases the lock and closes its descriptor now; does nothing when none is held.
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
