#pragma once

#include "zendrova/platform/UniqueFd.hpp"

#include <mutex>
#include <optional>

namespace zendrova {

/// A connected socket that one thread reads (or writes) while another may shut it down or close
/// it. Closing shuts the socket down at once, which wakes a blocked read or write, but gives the
/// number back to the system only once no use is in progress: a read that began before the close
/// never reaches a number that has since been reused, and one that begins after it is refused.
class SharedSocket {
public:
    /// The descriptor held open for one read or write; ends the use when it goes away.
    class Use {
    public:
        /// The descriptor, open for as long as this use lasts.
        int get() const noexcept { return descriptor_; }
        /// Ends the use; a close that waited for it releases the descriptor now.
        ~Use();
        /// Takes the use over; `other` holds none afterwards.
        Use(Use&& other) noexcept;
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        Use& operator=(Use&&) = delete;

    private:
        friend class SharedSocket;
        Use(SharedSocket& owner, int descriptor) noexcept
            : owner_(&owner), descriptor_(descriptor) {}
        SharedSocket* owner_;
        int descriptor_;
    };

    /// Shares a connected socket, which it owns from now on.
    explicit SharedSocket(UniqueFd descriptor) noexcept : descriptor_(std::move(descriptor)) {}
    SharedSocket(const SharedSocket&) = delete;
    SharedSocket& operator=(const SharedSocket&) = delete;

    /// The number, for setting up readers before any use; -1 once released.
    int number() const;

    /// The descriptor for one use, or nothing once closed. Must not outlive this object.
    std::optional<Use> use();

    /// Shuts the socket down in both directions; false (and nothing done) once closed.
    bool shutdown() noexcept;

    /// Shuts the socket down and releases the descriptor now, or when the last use in progress
    /// ends. Later calls do nothing.
    void close() noexcept;

private:
    void endUse() noexcept;

    mutable std::mutex lock_;
    UniqueFd descriptor_;  ///< guarded by lock_
    int uses_ = 0;         ///< guarded by lock_
    bool closed_ = false;  ///< guarded by lock_
};

}  // namespace zendrova
