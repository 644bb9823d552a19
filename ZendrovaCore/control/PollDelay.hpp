#pragma once

// The pause between two polls, which can be cut short: starting a new wait ends the one in
// progress, and `wake` ends it on demand (when the user opens a view that wants fresh data).

#include "common/UUID.hpp"

#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

#include <cstdint>
#include <memory>
#include <optional>

namespace zendrova {

// Confined to the application's main executor: `wait` and `wake` are called from coroutines
// and handlers running there, so nothing is locked. The object must outlive its waits.
class PollDelay {
public:
    PollDelay() = default;
    PollDelay(const PollDelay&) = delete;
    PollDelay& operator=(const PollDelay&) = delete;

    // Suspends the calling coroutine for `nanoseconds` on a steady clock, or until the wait is
    // ended early by a newer wait, by `wake` or by cancelling the caller. Never fails.
    asio::awaitable<void> wait(std::uint64_t nanoseconds);

    // Ends the wait in progress, if any, now.
    void wake();

    // Whether a wait is in progress.
    bool isWaiting() const { return current_.has_value(); }

private:
    struct Wait {
        UUID identifier;
        std::shared_ptr<asio::steady_timer> sleeper;  // shared with the suspended wait
    };
    std::optional<Wait> current_;
};

}  // namespace zendrova
