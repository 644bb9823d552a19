/*
 * Keeps a repeating line from filling the log: its first occurrence is printed at once and opens a
 * window, repeats inside the window are only counted, and a summary follows when it ends.
 * LogCoalescer holds the windows and works from the time it is given; CoalescingLog adds the lock,
 * the clock, the output and a one-shot timer. The service's loop polls that timer and calls
 * flushDue, so a summary appears even if nothing more is logged.
 */
#include "LogCoalescer.hpp"

#include "HelperLog.hpp"
#include "zendrova/platform/SystemError.hpp"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace zendrova {

std::vector<std::string> LogCoalescer::accept(std::string_view line, Clock::time_point now) {
    // Ended windows go first, so a line whose window has just run out is printed anew, after its
    // own summary.
    std::vector<std::string> lines = due(now);
    if (const auto found = windows_.find(line); found != windows_.end()) {
        ++found->second.leftOut;
        return lines;
    }
    // Bounds the map: once it is full, a new line is still printed but gets no window, so its
    // repeats are printed too.
    if (windows_.size() < trackedLines) {
        windows_.emplace(std::string(line), Window{now, 0});
    }
    lines.emplace_back(line);
    return lines;
}

std::vector<std::string> LogCoalescer::due(Clock::time_point now) {
    std::vector<std::string> lines;
    for (auto entry = windows_.begin(); entry != windows_.end();) {
        // A window whose age equals its length has already ended, which matches the expiry time
        // nextDue gives.
        if (now - entry->second.start < window) {
            ++entry;
            continue;
        }
        if (entry->second.leftOut > 0) {
            lines.push_back(summary(entry->second.leftOut, entry->first));
        }
        entry = windows_.erase(entry);
    }
    return lines;
}

std::optional<LogCoalescer::Clock::time_point> LogCoalescer::nextDue() const {
    std::optional<Clock::time_point> earliest;
    for (const auto& [line, open] : windows_) {
        // A window without repeats has no summary to print, so it needs no wake-up and goes at the
        // next call to due.
        if (open.leftOut > 0 && (!earliest || open.start + window < *earliest)) {
            earliest = open.start + window;
        }
    }
    return earliest;
}

std::string LogCoalescer::summary(std::size_t leftOut, std::string_view line) {
    return "left out " + std::to_string(leftOut) + (leftOut == 1 ? " repeat" : " repeats") +
           " of: " + std::string(line);
}

CoalescingLog::CoalescingLog() : timer_(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {
    if (!timer_) {
        throwErrno(errno, "timerfd_create");
    }
}

void CoalescingLog::write(std::string_view message) {
    // Held through output and arming, so lines from several threads keep their order and the timer
    // matches the windows.
    std::lock_guard guard(lock_);
    for (const auto& line : coalescer_.accept(message, LogCoalescer::Clock::now())) {
        HelperLog::write(line);
    }
    arm();
}

void CoalescingLog::flushDue() {
    std::lock_guard guard(lock_);
    std::uint64_t expirations = 0;
    // Reading clears the expiry; otherwise the descriptor could stay readable and poll would
    // return at once, over and over. Being non-blocking, it returns even if nothing expired.
    [[maybe_unused]] const auto drained = ::read(timer_.get(), &expirations, sizeof expirations);
    armedFor_.reset();  // a one-shot timer that has fired is disarmed
    for (const auto& line : coalescer_.due(LogCoalescer::Clock::now())) {
        HelperLog::write(line);
    }
    arm();
}

void CoalescingLog::arm() {
    const auto next = coalescer_.nextDue();
    // Also equal when both are empty, so a line without repeats costs no system call.
    if (next == armedFor_) {
        return;
    }
    // steady_clock is CLOCK_MONOTONIC, so its time points serve as absolute expiry times; a zero
    // value disarms.
    itimerspec setting{};
    if (next) {
        const auto sinceEpoch = next->time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
        setting.it_value.tv_sec = static_cast<time_t>(seconds.count());
        // The part below a second: 12.5 s gives tv_sec 12 and tv_nsec 500000000.
        setting.it_value.tv_nsec = static_cast<long>(std::chrono::nanoseconds(sinceEpoch - seconds).count());
        if (setting.it_value.tv_sec == 0 && setting.it_value.tv_nsec == 0) {
            setting.it_value.tv_nsec = 1;
        }
    }
    // After a failure armedFor_ keeps its old value, so the next call tries again.
    if (::timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME, &setting, nullptr) == 0) {
        armedFor_ = next;
    }
}

}  // namespace zendrova
