/*
 * Checks a one-time exit clean-up that races against a time limit. The first prepare starts the
 * clean-up, and the outcome, completed or timed out, is kept for callers that come later or at the
 * same time. A counting clean-up with a chosen duration shows how often it started and finished,
 * while prepareOnMain runs the callers on one io_context.
 */
#include "zendrova/lifecycle/ExitPreparation.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

namespace zendrova {
namespace {

using namespace std::chrono_literals;
using Outcome = ExitPreparation::Outcome;
using Clock = std::chrono::steady_clock;

// Counts clean-up runs; the clean-up sleeps for `duration` (forever when absent).
struct Cleanup {
    // When absent, the sleep lasts 24 hours, far beyond the 30 seconds that prepareOnMain allows.
    std::optional<Clock::duration> duration;
    int started = 0;
    int finished = 0;

    ExitPreparation::Cleanup procedure() {
        // The coroutine updates the counters through this pointer, so the Cleanup must outlive its
        // run.
        return [this]() -> asio::awaitable<void> {
            ++started;
            asio::steady_timer timer(co_await asio::this_coro::executor);
            timer.expires_after(duration.value_or(std::chrono::hours(24)));
            co_await timer.async_wait(asio::use_awaitable);
            ++finished;
        };
    }
};

// Runs `callers` concurrent prepares on the main context until all have their outcome.
std::vector<Outcome> prepareOnMain(asio::io_context& main, ExitPreparation& preparation, int callers = 1) {
    std::vector<Outcome> outcomes;
    // The previous call ended by stopping the context, and without a restart run_for would return
    // immediately.
    main.restart();
    for (int i = 0; i < callers; ++i) {
        asio::co_spawn(main, preparation.prepare(), [&](std::exception_ptr error, Outcome outcome) {
            EXPECT_FALSE(error);
            outcomes.push_back(outcome);
            // The context must be stopped by hand, because a pending limit timer or an unfinished
            // clean-up would keep it running.
            if (static_cast<int>(outcomes.size()) == callers) {
                main.stop();
            }
        });
    }
    // If an outcome never arrives, the run ends after 30 seconds with too few results, and the
    // caller's comparison fails instead of hanging.
    main.run_for(30s);
    return outcomes;
}

TEST(ExitPreparation, ACleanUpThatReturnsInTimeCompletes) {
    asio::io_context main;
    Cleanup cleanup{.duration = 200ms};
    ExitPreparation preparation(main.get_executor(), 5s, cleanup.procedure());
    EXPECT_FALSE(preparation.hasStarted());

    const auto started = Clock::now();
    EXPECT_EQ(prepareOnMain(main, preparation), std::vector{Outcome::completed});
    // The clean-up takes 200 ms and the limit is 5 s, so finishing within 4 s shows that prepare
    // did not wait for the limit.
    EXPECT_LT(Clock::now() - started, 4s);
    EXPECT_TRUE(preparation.hasStarted());
    EXPECT_EQ(cleanup.finished, 1);
}

TEST(ExitPreparation, ACleanUpThatNeverReturnsTimesOutAndKeepsRunning) {
    asio::io_context main;
    Cleanup cleanup;
    ExitPreparation preparation(main.get_executor(), 1s, cleanup.procedure());

    const auto started = Clock::now();
    EXPECT_EQ(prepareOnMain(main, preparation), std::vector{Outcome::timedOut});
    const auto elapsed = Clock::now() - started;
    EXPECT_GE(elapsed, 1s);
    EXPECT_LT(elapsed, 4s);
    EXPECT_EQ(cleanup.started, 1);
    EXPECT_EQ(cleanup.finished, 0);

    // Later callers get the first outcome at once; the clean-up does not start again.
    const auto again = Clock::now();
    EXPECT_EQ(prepareOnMain(main, preparation), std::vector{Outcome::timedOut});
    // Less than the 1 s limit, so the stored outcome was returned without a second wait.
    EXPECT_LT(Clock::now() - again, 500ms);
    EXPECT_EQ(cleanup.started, 1);
}

TEST(ExitPreparation, ConcurrentCallersShareOneCleanUp) {
    asio::io_context main;
    Cleanup cleanup{.duration = 50ms};
    ExitPreparation preparation(main.get_executor(), 5s, cleanup.procedure());
    EXPECT_EQ(prepareOnMain(main, preparation, 3),
              (std::vector{Outcome::completed, Outcome::completed, Outcome::completed}));
    EXPECT_EQ(cleanup.started, 1);
}

TEST(ExitPreparation, TheLosingTimerChangesNothing) {
    asio::io_context main;
    Cleanup cleanup{.duration = 0ms};
    ExitPreparation preparation(main.get_executor(), 100ms, cleanup.procedure());
    EXPECT_EQ(prepareOnMain(main, preparation), std::vector{Outcome::completed});
    // Let the timer fire.
    main.restart();
    // The clean-up wins at once and the 100 ms timer expires during this run. If it overwrote the
    // stored outcome, the next prepare would report timedOut.
    main.run_for(300ms);
    EXPECT_EQ(prepareOnMain(main, preparation), std::vector{Outcome::completed});
    EXPECT_EQ(cleanup.started, 1);
}

TEST(ExitPreparation, AThrowingCleanUpCountsAsReturned) {
    asio::io_context main;
    int runs = 0;
    ExitPreparation preparation(main.get_executor(), 5s, [&runs]() -> asio::awaitable<void> {
        ++runs;
        throw std::runtime_error("clean-up failed");
        // Not reached, but its presence makes the lambda a coroutine, so the exception surfaces
        // when the clean-up is awaited and not when it is called.
        co_return;
    });
    EXPECT_EQ(prepareOnMain(main, preparation), std::vector{Outcome::completed});
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace zendrova
