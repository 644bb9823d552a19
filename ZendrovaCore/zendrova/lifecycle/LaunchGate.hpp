#pragma once

#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace zendrova {

/// A one-shot gate shared between threads: launches run only while it is open, and closing it
/// waits for a launch already under way.
class LaunchGate {
public:
    LaunchGate() = default;
    LaunchGate(const LaunchGate&) = delete;
    LaunchGate& operator=(const LaunchGate&) = delete;

    /// True for exactly one caller: the first.
    bool close();

    /// True while the gate has not been closed.
    bool permitsLaunch() const;

    /// Runs the work while holding the gate open, so no close overtakes it; absent (the work not
    /// run) when the gate is already closed. Errors of the work pass through. The work must not
    /// use this gate again.
    template <typename Work>
    std::optional<std::invoke_result_t<Work>> withLaunchPermit(Work&& work) {
        static_assert(!std::is_void_v<std::invoke_result_t<Work>>, "the work returns a value");
        const std::lock_guard lock(mutex_);
        if (closed_) {
            return std::nullopt;
        }
        return std::forward<Work>(work)();
    }

private:
    mutable std::mutex mutex_;
    bool closed_ = false;
};

}  // namespace zendrova
