#pragma once

#include "zendrova/platform/UniqueFd.hpp"

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zendrova {

// Repeats of one line within a second become one summary line saying how many were left out,
// so that a flood of refusals cannot push the helper's other lines past the journal's rate
// limit. A plain value: it decides what to write and writes nothing itself.
class LogCoalescer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration window = std::chrono::seconds(1);
    // Distinct lines followed at once; further ones are written without coalescing.
    static constexpr std::size_t trackedLines = 256;

    // What to write now for `line`, logged at `now`: summaries of windows that have ended, then
    // the line itself unless it repeats one written less than a second ago.
    std::vector<std::string> accept(std::string_view line, Clock::time_point now);
    // The summaries of windows that have ended by `now`.
    std::vector<std::string> due(Clock::time_point now);
    // When the earliest pending summary falls due; nothing while no repeat has been left out
    // (a window without repeats ends silently, so it needs no wake-up).
    std::optional<Clock::time_point> nextDue() const;

    static std::string summary(std::size_t leftOut, std::string_view line);

private:
    struct Window {
        Clock::time_point start;
        std::size_t leftOut = 0;
    };
    std::map<std::string, Window, std::less<>> windows_;
};

// The helper's log lines that a client can provoke, written through a coalescer. Safe to call
// from every connection thread.
//
// A timer descriptor becomes readable when a summary falls due; it is armed only while one is
// pending, so a helper with nothing to say is never woken for it. The owner polls it and calls
// flushDue when it is readable.
class CoalescingLog {
public:
    // Throws std::system_error when no timer descriptor can be made.
    CoalescingLog();

    void write(std::string_view message);
    // Writes the summaries that have fallen due and re-arms the timer for the next one, if any.
    void flushDue();
    int wakeUpDescriptor() const { return timer_.get(); }

private:
    // With `lock_` held: the timer set to the next pending summary, or disarmed.
    void arm();

    std::mutex lock_;
    LogCoalescer coalescer_;
    UniqueFd timer_;
    std::optional<LogCoalescer::Clock::time_point> armedFor_;
};

}  // namespace zendrova
