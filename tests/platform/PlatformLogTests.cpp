/*
 * Exercises the log sinks and the random source: concurrent writers lose no lines, journal writes
 * do not throw, and uniform stays below its bound.
 */
#include "zendrova/platform/PlatformLog.hpp"
#include "zendrova/platform/SecureRandom.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace zendrova {
namespace {

TEST(CapturingLog, KeepsEveryLineFromEveryThread) {
    CapturingLog log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&log] {
            for (int i = 0; i < 100; ++i) {
                log.write(LogLevel::info, "com.zendrova.app", "clipboard", "line");
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 400u);
    // All 400 lines are identical, so the first one can be checked whichever thread wrote it.
    EXPECT_EQ(entries.front(), (CapturingLog::Entry{LogLevel::info, "com.zendrova.app", "clipboard", "line"}));
}

TEST(JournalLog, WritingNeverThrowsEvenWithoutAJournal) {
    JournalLog log;
    EXPECT_NO_THROW(log.write(LogLevel::error, "com.zendrova.app", "test", "journal sink works"));
}

TEST(SecureRandom, UniformStaysInRangeAndVaries) {
    std::set<std::uint64_t> seen;
    for (int i = 0; i < 200; ++i) {
        const auto v = SecureRandom::uniform(7);
        ASSERT_LT(v, 7u);
        seen.insert(v);
    }
    // With 200 even draws, the chance of missing one of the 7 values is about 3 in 10^13, so this
    // does not fail by luck.
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_THROW(SecureRandom::uniform(0), std::invalid_argument);
}

}  // namespace
}  // namespace zendrova
