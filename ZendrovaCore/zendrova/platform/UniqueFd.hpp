#pragma once

#include <unistd.h>

#include <utility>

namespace zendrova {

/// Owns one file descriptor and closes it when it goes away, on every path.
class UniqueFd {
public:
    /// Owns nothing.
    UniqueFd() = default;
    /// Takes ownership of `fd` (-1 for none).
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    /// Closes the descriptor it owns.
    ~UniqueFd() { reset(); }

    /// Takes the descriptor over; `other` owns nothing afterwards.
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    /// Closes the descriptor held and takes `other`'s over.
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    /// The descriptor, still owned; -1 when none.
    int get() const noexcept { return fd_; }
    /// Whether a descriptor is owned.
    bool valid() const noexcept { return fd_ >= 0; }
    /// Whether a descriptor is owned.
    explicit operator bool() const noexcept { return valid(); }

    /// Gives up ownership without closing.
    int release() noexcept { return std::exchange(fd_, -1); }

    /// Closes the descriptor held, if any, and owns `fd` instead.
    void reset(int fd = -1) noexcept {
        const int old = std::exchange(fd_, fd);
        if (old >= 0) {
            ::close(old);
        }
    }

private:
    int fd_ = -1;
};

}  // namespace zendrova
