#pragma once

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
    // When the earliest open window ends; nothing when none is open.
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
class CoalescingLog {
public:
    void write(std::string_view message);
    // Writes the summaries that have fallen due.
    void flushDue();
    // How long until the next summary falls due, at most `limit`.
    std::chrono::milliseconds untilNextDue(std::chrono::milliseconds limit) const;

private:
    mutable std::mutex lock_;
    LogCoalescer coalescer_;
};

}  // namespace zendrova
