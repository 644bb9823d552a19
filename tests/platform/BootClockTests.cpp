/*
 * Holds BootClock against the kernel's boot-time clock and checks that a timer on it, though it
 * waits in steps, does not fire early.
 */
#include "zendrova/platform/BootClock.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <time.h>

namespace zendrova {
namespace {

using namespace std::chrono_literals;

BootClock::duration read(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

TEST(BootClock, ReadsTheClockThatCountsWhileAsleep) {
    // Reading the same clock on both sides brackets the value, so no tolerance is needed.
    const auto before = read(CLOCK_BOOTTIME);
    const auto now = BootClock::now().time_since_epoch();
    const auto after = read(CLOCK_BOOTTIME);
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    // Boot time is never behind monotonic time: it is monotonic time plus every suspend.
    EXPECT_GE(now, read(CLOCK_MONOTONIC) - 1s);
}

TEST(BootClock, TimerWaitsInShortStepsSoThatAResumeIsSeenSoon) {
    EXPECT_EQ(BootClockWaitTraits::to_wait_duration(BootClock::duration(1h)), 1s);
    EXPECT_EQ(BootClockWaitTraits::to_wait_duration(BootClock::duration(20ms)), 20ms);

    asio::io_context context;
    // 1200 ms is longer than the one-second step, so the timer has to wait again for the remaining
    // 200 ms; firing after the first step would fail the elapsed check.
    BootTimer timer(context, std::chrono::duration_cast<BootClock::duration>(1200ms));
    const auto started = BootClock::now();
    bool fired = false;
    timer.async_wait([&](std::error_code error) { fired = !error; });
    context.run();
    EXPECT_TRUE(fired);
    EXPECT_GE(BootClock::now() - started, 1200ms);
}

}  // namespace
}  // namespace zendrova
