/*
 * Checks a queue that runs its tasks in submission order on one named worker thread. The tasks
 * write to locals captured by reference, so each test drains or destroys the queue before it reads
 * them. That wait also makes plain variables such as `order` and `name` readable without a lock.
 */
#include "zendrova/platform/SerialQueue.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zendrova {
namespace {

using namespace std::chrono_literals;

TEST(SerialQueue, RunsTasksOneAtATimeInOrder) {
    SerialQueue queue("zendrova.test.queue");
    std::vector<int> order;  // touched only by the worker, read after drain
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 50; ++i) {
        queue.async([&, i] {
            // fetch_add returns the count before the increment, so anything but 0 means another
            // task was still in progress.
            if (running.fetch_add(1) != 0) {
                overlapped = true;
            }
            // Tasks 0, 10, 20, 30 and 40 are slow, giving a later task the chance to overtake if
            // the queue allowed it.
            if (i % 10 == 0) {
                std::this_thread::sleep_for(1ms);
            }
            order.push_back(i);
            running.fetch_sub(1);
        });
    }
    queue.drain();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(order[i], i);
    }
    EXPECT_FALSE(overlapped);
}

TEST(SerialQueue, DrainWaitsForEarlierTasksFromAnyThread) {
    SerialQueue queue("zendrova.test.queue");
    std::atomic<bool> done{false};
    queue.async([&] {
        std::this_thread::sleep_for(50ms);
        done = true;
    });
    std::thread other([&] {
        queue.drain();
        EXPECT_TRUE(done);
    });
    queue.drain();
    EXPECT_TRUE(done);
    other.join();
    queue.drain();  // nothing queued: returns at once
}

TEST(SerialQueue, SurvivesAThrowingTaskAndDrainsInsideATask) {
    SerialQueue queue("zendrova.test.queue");
    std::atomic<int> ran{0};
    // An exception that escaped the worker thread would call std::terminate and end the whole test
    // program.
    queue.async([] { throw std::runtime_error("task failed"); });
    queue.async([&] {
        queue.drain();  // on the worker itself: must not wait for itself
        ++ran;
    });
    queue.drain();
    EXPECT_EQ(ran, 1);
}

TEST(SerialQueue, DestructionRunsWhatIsQueued) {
    // Declared outside the block so that it outlives the queue, whose destructor still runs tasks
    // that increment it.
    std::atomic<int> ran{0};
    {
        SerialQueue queue("zendrova.test.queue");
        for (int i = 0; i < 5; ++i) {
            queue.async([&] {
                std::this_thread::sleep_for(2ms);
                ++ran;
            });
        }
    }
    EXPECT_EQ(ran, 5);
}

TEST(SerialQueue, WorkerThreadName) {
    // Linux limits a thread name to 15 bytes plus the NUL. "conduit.write" is the 13-byte tail of
    // its label, while "averyveryverylongname" has no shorter tail after a dot and is cut to 15.
    const std::pair<const char*, const char*> names[] = {
        {"zendrova.clipboard.conduit.write", "conduit.write"},
        {"short", "short"},
        {"exactly15bytes!", "exactly15bytes!"},
        {"averyveryverylongname", "averyveryverylo"},
        {"a.averyveryverylongname", "averyveryverylo"},
    };
    for (const auto& [label, expected] : names) {
        EXPECT_EQ(SerialQueue::threadNameFor(label), std::string(expected).substr(0, 15)) << label;
    }
    SerialQueue queue("zendrova.clipboard.conduit.write");
    std::string name;
    queue.async([&] {
        char buffer[32] = {};
        ::pthread_getname_np(::pthread_self(), buffer, sizeof buffer);
        name = buffer;
    });
    queue.drain();
    EXPECT_EQ(name, "conduit.write");
}

}  // namespace
}  // namespace zendrova
