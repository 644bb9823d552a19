#include "LogCoalescer.hpp"

#include "HelperLog.hpp"

#include <algorithm>

namespace zendrova {

std::vector<std::string> LogCoalescer::accept(std::string_view line, Clock::time_point now) {
    std::vector<std::string> lines = due(now);
    if (const auto found = windows_.find(line); found != windows_.end()) {
        ++found->second.leftOut;
        return lines;
    }
    if (windows_.size() < trackedLines) {
        windows_.emplace(std::string(line), Window{now, 0});
    }
    lines.emplace_back(line);
    return lines;
}

std::vector<std::string> LogCoalescer::due(Clock::time_point now) {
    std::vector<std::string> lines;
    for (auto entry = windows_.begin(); entry != windows_.end();) {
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
        if (!earliest || open.start + window < *earliest) {
            earliest = open.start + window;
        }
    }
    return earliest;
}

std::string LogCoalescer::summary(std::size_t leftOut, std::string_view line) {
    return "left out " + std::to_string(leftOut) + (leftOut == 1 ? " repeat" : " repeats") +
           " of: " + std::string(line);
}

void CoalescingLog::write(std::string_view message) {
    std::lock_guard guard(lock_);
    for (const auto& line : coalescer_.accept(message, LogCoalescer::Clock::now())) {
        HelperLog::write(line);
    }
}

void CoalescingLog::flushDue() {
    std::lock_guard guard(lock_);
    for (const auto& line : coalescer_.due(LogCoalescer::Clock::now())) {
        HelperLog::write(line);
    }
}

std::chrono::milliseconds CoalescingLog::untilNextDue(std::chrono::milliseconds limit) const {
    std::lock_guard guard(lock_);
    const auto next = coalescer_.nextDue();
    if (!next) {
        return limit;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - LogCoalescer::Clock::now());
    return std::clamp(wait, std::chrono::milliseconds(0), limit);
}

}  // namespace zendrova
