#include "zendrova/platform/OwnThread.hpp"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>

#include <gtest/gtest.h>

#include <exception>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace zendrova {
namespace {

// Awaits `work` on a strand of a fresh io_context, runs the context until it has nothing left,
// and destroys it at once, as a program does on its way out. Only the coroutine and the worker
// hold the strand, so whichever lets go last destroys it.
template <typename Work>
std::optional<int> awaitOnFreshContext(Work work, std::thread::id& resumedOn) {
    std::optional<int> result;
    asio::io_context context;
    asio::co_spawn(
        asio::make_strand(context),
        [&]() -> asio::awaitable<void> {
            try {
                result = co_await onOwnThread(work);
            } catch (const std::runtime_error&) {
                result.reset();
            }
            resumedOn = std::this_thread::get_id();
        },
        [](const std::exception_ptr&) {});
    context.run();
    return result;
}

TEST(OwnThread, ResumesOnTheAwaitingThreadWithTheValueOrTheError) {
    std::thread::id resumedOn;
    std::thread::id workedOn;
    EXPECT_EQ(awaitOnFreshContext(
                  [&] {
                      workedOn = std::this_thread::get_id();
                      return 7;
                  },
                  resumedOn),
              7);
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
    EXPECT_NE(workedOn, std::this_thread::get_id());

    EXPECT_EQ(awaitOnFreshContext([]() -> int { throw std::runtime_error("refused"); }, resumedOn), std::nullopt);
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

// The context ends as soon as its work is released; a worker still unwinding must by then hold
// nothing of it (under ThreadSanitizer or AddressSanitizer a leftover strand shows as a use of
// freed memory when the worker drops it).
TEST(OwnThread, ContextDestroyedRightAfterCompletionIsNotTouchedAgain) {
    std::thread::id resumedOn;
    for (int round = 0; round < 500; ++round) {
        ASSERT_EQ(awaitOnFreshContext([round] { return round; }, resumedOn), round);
    }
}

// Only an io_context can count the call as its own work; elsewhere the call is refused up front
// rather than left to outlive its context.
TEST(OwnThread, RefusesAnExecutorItCannotKeepBusy) {
    asio::thread_pool pool(1);
    std::promise<std::string> failure;
    asio::co_spawn(
        pool,
        [&]() -> asio::awaitable<void> {
            try {
                co_await onOwnThread([] { return 1; });
                failure.set_value("");
            } catch (const std::invalid_argument& error) {
                failure.set_value(error.what());
            }
        },
        [](const std::exception_ptr&) {});
    EXPECT_EQ(failure.get_future().get(), "onOwnThread must be awaited on an io_context");
    pool.join();
}

// A system that cannot start another thread (EAGAIN at a user's process limit) must still resume
// the caller, with the error; a coroutine left unresumed would vanish with its caller's work.
// Runs in a child: the limit and the user change are the child's alone.
[[noreturn]] void awaitWithoutThreadsLeft() {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
        _exit(3);
    }
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_NPROC, &none) != 0) {
        _exit(4);
    }
    std::optional<std::errc> outcome;
    asio::io_context context;
    asio::co_spawn(
        context,
        [&]() -> asio::awaitable<void> {
            try {
                co_await onOwnThread([] { return 1; });
            } catch (const std::system_error& error) {
                outcome = static_cast<std::errc>(error.code().value());
            }
        },
        [](const std::exception_ptr&) {});
    context.run();
    _exit(outcome == std::errc::resource_unavailable_try_again ? 0 : 1);
}

TEST(OwnThread, AThreadThatCannotStartResumesTheCallerWithTheError) {
    EXPECT_EXIT(awaitWithoutThreadsLeft(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zendrova
