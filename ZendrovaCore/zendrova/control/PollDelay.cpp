#include "zendrova/control/PollDelay.hpp"

#include <asio/cancellation_state.hpp>
#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <chrono>
#include <system_error>

namespace zendrova {

asio::awaitable<void> PollDelay::wait(std::chrono::nanoseconds duration) {
    wake();
    // A caller cancelled during an earlier await (one that does not throw on cancellation) would
    // otherwise sleep the whole time: the cancellation was signalled before this timer listened.
    const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) {
        co_return;
    }
    auto sleeper = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor);
    // The timer saturates at its clock's end, so even the longest duration ends on a wake.
    sleeper->expires_after(std::max(duration, std::chrono::nanoseconds::zero()));
    current_ = sleeper;

    // Cancelled or not, the sleep ends normally; cancelling the caller cancels it too.
    std::error_code ended;
    co_await sleeper->async_wait(asio::redirect_error(asio::use_awaitable, ended));

    if (current_ == sleeper) {
        current_.reset();
    }
}

void PollDelay::wake() {
    if (current_) {
        current_->cancel();
    }
}

}  // namespace zendrova
