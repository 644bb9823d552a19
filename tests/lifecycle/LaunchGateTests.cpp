/*
 * Checks a gate that lets launches run until it is closed for good. Closing and launching exclude
 * each other: one closer wins, later work is refused without being run, and close waits for work
 * already inside.
 */
#include "zendrova/lifecycle/LaunchGate.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

namespace zendrova {
namespace {

TEST(LaunchGate, ExactlyOneOfTwoRacingClosersWins) {
    for (int round = 0; round < 50; ++round) {
        LaunchGate gate;
        // Both threads spin on this flag so that their calls to close fall as near together as
        // possible; 50 rounds with fresh gates make an overlap likelier.
        std::atomic<bool> go{false};
        auto racer = [&] {
            while (!go.load()) {
            }
            return gate.close();
        };
        auto first = std::async(std::launch::async, racer);
        auto second = std::async(std::launch::async, racer);
        go = true;
        const bool a = first.get();
        const bool b = second.get();
        ASSERT_NE(a, b) << "round " << round;
        EXPECT_FALSE(gate.permitsLaunch());
        bool ran = false;
        EXPECT_EQ(gate.withLaunchPermit([&] {
            ran = true;
            return 1;
        }),
                  std::nullopt);
        EXPECT_FALSE(ran);
        EXPECT_FALSE(gate.close());
    }
}

TEST(LaunchGate, RunsWorkOnAnOpenGateAndStaysOpen) {
    LaunchGate gate;
    EXPECT_TRUE(gate.permitsLaunch());
    EXPECT_EQ(gate.withLaunchPermit([] { return std::string("launched"); }), "launched");
    EXPECT_TRUE(gate.permitsLaunch());

    EXPECT_THROW(gate.withLaunchPermit([]() -> int { throw std::runtime_error("launch failed"); }),
                 std::runtime_error);
    // The lock was released on the throwing path.
    EXPECT_TRUE(gate.permitsLaunch());
    // Closing has to wait for running work, so it would hang here if the throwing launch had kept
    // the lock.
    EXPECT_TRUE(gate.close());
}

TEST(LaunchGate, CloseWaitsForWorkUnderWay) {
    LaunchGate gate;
    std::promise<void> started;
    std::atomic<bool> workFinished{false};
    std::thread launcher([&] {
        gate.withLaunchPermit([&] {
            started.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            workFinished = true;
            return 0;
        });
    });
    // Close must not be called until the work is inside the gate, or it could win first and the
    // launch would be refused.
    started.get_future().wait();
    EXPECT_TRUE(gate.close());
    EXPECT_TRUE(workFinished.load()) << "close overtook a launch under way";
    launcher.join();
}

}  // namespace
}  // namespace zendrova
