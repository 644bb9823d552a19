#pragma once

// The pause between two polls, which can be cut short: starting a new wait ends the one in
// progress, and `wake` ends it on demand (when the user opens a view that wants fresh data).

#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <memory>

namespace zendrova {

/// Confined to the application's main executor: `wait` and `wake` are called from coroutines
/// and handlers running there, so nothing is locked. The object must outlive its waits.
class PollDelay {
public:
    PollDelay() = default;
    PollDelay(const PollDelay&) = delete;
    PollDelay& operator=(const PollDelay&) = delete;

    /// Suspends the calling coroutine for `duration` on a steady clock (a negative one is none),
    /// or until the wait is ended early by a newer wait, by `wake` or by cancelling the caller; a
    /// caller cancelled already returns at once. Never fails itself (a coroutine that throws on
    /// cancellation, as Asio coroutines do by default, throws at its own co_await before this runs).
    asio::awaitable<void> wait(std::chrono::nanoseconds duration);

    /// Ends the wait in progress, if any, now.
    void wake();

    /// Whether a wait is in progress.
    bool isWaiting() const { return current_ != nullptr; }

private:
    /// The timer of the wait in progress, shared with its suspended coroutine; its identity tells
    /// a finishing wait whether it is still the current one.
    std::shared_ptr<asio::steady_timer> current_;
};

}  // namespace zendrova
