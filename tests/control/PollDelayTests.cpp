#include "zendrova/control/PollDelay.hpp"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

namespace zendrova {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::nanoseconds tenSeconds = 10s;
// Every test finishes long before this; a wait that overran would show as a failure, not a hang.
constexpr auto runLimit = 5s;

// Runs a coroutine on the main executor after `delay`.
template <typename Body>
void after(asio::io_context& main, std::chrono::milliseconds delay, Body body) {
    asio::co_spawn(
        main,
        [delay, body]() -> asio::awaitable<void> {
            asio::steady_timer timer(co_await asio::this_coro::executor, delay);
            co_await timer.async_wait(asio::use_awaitable);
            co_await body();
        },
        asio::detached);
}

// Cancels whatever is bound to `cancel` after `delay`, as a caller going away would.
void cancelAfter(asio::io_context& main, std::chrono::milliseconds delay,
                 asio::cancellation_signal& cancel) {
    after(main, delay, [&cancel]() -> asio::awaitable<void> {
        cancel.emit(asio::cancellation_type::terminal);
        co_return;
    });
}

// Waits on `delay` and records how long that took and whether a wait was still in progress.
struct TimedWait {
    std::optional<Clock::duration> took;
    Clock::time_point ended;
    bool waitingAfterwards = false;

    void start(asio::io_context& main, PollDelay& delay, std::chrono::nanoseconds duration,
               std::chrono::milliseconds startAfter = 0ms) {
        after(main, startAfter, [this, &delay, duration]() -> asio::awaitable<void> {
            const auto started = Clock::now();
            co_await delay.wait(duration);
            ended = Clock::now();
            took = ended - started;
            waitingAfterwards = delay.isWaiting();
        });
    }
};

TEST(PollDelay, SleepsTheWholeTimeWhenLeftAlone) {
    asio::io_context main;
    PollDelay delay;
    TimedWait wait;
    wait.start(main, delay, 30ms);
    main.run_for(runLimit);
    ASSERT_TRUE(wait.took);
    EXPECT_GE(*wait.took, 30ms);
    EXPECT_FALSE(delay.isWaiting());
}

TEST(PollDelay, WakeEndsTheWaitInProgress) {
    asio::io_context main;
    PollDelay delay;
    TimedWait wait;
    wait.start(main, delay, tenSeconds);
    after(main, 100ms, [&]() -> asio::awaitable<void> {
        EXPECT_TRUE(delay.isWaiting());
        delay.wake();
        co_return;
    });
    main.run_for(runLimit);
    ASSERT_TRUE(wait.took);
    EXPECT_GE(*wait.took, 100ms);
    EXPECT_LT(*wait.took, runLimit);
    EXPECT_FALSE(wait.waitingAfterwards);
}

TEST(PollDelay, NewerWaitEndsTheOlderAndKeepsItsOwnEntry) {
    asio::io_context main;
    PollDelay delay;
    TimedWait older;
    TimedWait newer;
    older.start(main, delay, tenSeconds);
    newer.start(main, delay, 200ms, 50ms);
    main.run_for(runLimit);
    ASSERT_TRUE(older.took);
    ASSERT_TRUE(newer.took);
    EXPECT_LT(*older.took, runLimit);  // ended when the newer one started, about 50 ms in
    EXPECT_LT(older.ended, newer.ended);
    EXPECT_TRUE(older.waitingAfterwards);  // the newer wait was still registered
    EXPECT_GE(*newer.took, 200ms);
    EXPECT_FALSE(newer.waitingAfterwards);
    EXPECT_FALSE(delay.isWaiting());
}

TEST(PollDelay, WakeWithoutAWaitDoesNothing) {
    asio::io_context main;
    PollDelay delay;
    delay.wake();
    EXPECT_FALSE(delay.isWaiting());
    TimedWait wait;
    wait.start(main, delay, 40ms);
    main.run_for(runLimit);
    ASSERT_TRUE(wait.took);
    EXPECT_GE(*wait.took, 40ms);
}

TEST(PollDelay, LongestWaitStillEndsOnWake) {
    asio::io_context main;
    PollDelay delay;
    TimedWait wait;
    wait.start(main, delay, std::chrono::nanoseconds::max());
    after(main, 20ms, [&]() -> asio::awaitable<void> {
        delay.wake();
        co_return;
    });
    main.run_for(runLimit);
    ASSERT_TRUE(wait.took);
    EXPECT_LT(*wait.took, runLimit);
}

TEST(PollDelay, NegativeDurationEndsAtOnce) {
    asio::io_context main;
    PollDelay delay;
    TimedWait wait;
    wait.start(main, delay, std::chrono::nanoseconds::min());
    main.run_for(runLimit);
    ASSERT_TRUE(wait.took);
    EXPECT_LT(*wait.took, 1s);
    EXPECT_FALSE(wait.waitingAfterwards);
}

TEST(PollDelay, CancellingTheCallerEndsTheWait) {
    asio::io_context main;
    PollDelay delay;
    asio::cancellation_signal cancel;
    std::optional<Clock::duration> took;
    const auto started = Clock::now();
    asio::co_spawn(main, delay.wait(tenSeconds),
                   asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr failure) {
                       EXPECT_FALSE(failure);
                       took = Clock::now() - started;
                   }));
    cancelAfter(main, 50ms, cancel);
    main.run_for(runLimit);
    ASSERT_TRUE(took);
    EXPECT_LT(*took, runLimit);
    EXPECT_FALSE(delay.isWaiting());
}

// A poll loop cancelled while it awaited something else reaches its pause afterwards. Such a loop
// turns off throwing on cancellation (otherwise Asio throws at its every co_await, before any
// callee runs); the wait then returns at once instead of sleeping its whole time, and still ends
// an older wait in progress.
TEST(PollDelay, CallerCancelledBeforeTheWaitReturnsAtOnce) {
    asio::io_context main;
    PollDelay delay;
    TimedWait older;
    older.start(main, delay, tenSeconds);
    asio::cancellation_signal cancel;
    std::optional<Clock::duration> took;
    bool finished = false;
    asio::co_spawn(
        main,
        [&]() -> asio::awaitable<void> {
            co_await asio::this_coro::throw_if_cancelled(false);
            asio::steady_timer earlier(co_await asio::this_coro::executor, 10s);
            std::error_code ignored;
            co_await earlier.async_wait(
                asio::redirect_error(asio::use_awaitable, ignored));  // cancelled here
            const auto started = Clock::now();
            co_await delay.wait(tenSeconds);
            took = Clock::now() - started;
        },
        asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr failure) {
            EXPECT_FALSE(failure);
            finished = true;
        }));
    cancelAfter(main, 50ms, cancel);
    main.run_for(runLimit);
    EXPECT_TRUE(finished);
    ASSERT_TRUE(took);
    EXPECT_LT(*took, runLimit);
    ASSERT_TRUE(older.took);
    EXPECT_LT(*older.took, runLimit);
    EXPECT_FALSE(delay.isWaiting());
}

}  // namespace
}  // namespace zendrova
