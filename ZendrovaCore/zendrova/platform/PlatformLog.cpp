/*
 * Turns levels into names and journal priorities, and delivers log lines to one of two sinks.
 * JournalLog keeps no state and hands each line straight to sd_journal_send, while CapturingLog
 * copies lines into a vector that its methods touch only under one mutex.
 */
#include "zendrova/platform/PlatformLog.hpp"

#include <syslog.h>
#include <systemd/sd-journal.h>

namespace zendrova {

std::string_view logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return "debug";
        case LogLevel::info: return "info";
        case LogLevel::notice: return "notice";
        case LogLevel::error: return "error";
        case LogLevel::fault: return "fault";
    }
    // Reached only by a value cast from outside the enumerators.
    return "notice";
}

namespace {
// Syslog numbers run against LogLevel: debug is 0 there but LOG_DEBUG is 7, and fault is 4 but
// LOG_CRIT is 2, so a cast could not replace this mapping.
int journalPriority(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return LOG_DEBUG;
        case LogLevel::info: return LOG_INFO;
        case LogLevel::notice: return LOG_NOTICE;
        case LogLevel::error: return LOG_ERR;
        case LogLevel::fault: return LOG_CRIT;
    }
    return LOG_NOTICE;
}
}  // namespace

void JournalLog::write(LogLevel level, std::string_view subsystem, std::string_view category,
                       std::string_view message) {
    // Field lengths are passed explicitly, so the views need no terminator.
    sd_journal_send("MESSAGE=%.*s", static_cast<int>(message.size()), message.data(),
                    "PRIORITY=%d", journalPriority(level),
                    "ZENDROVA_SUBSYSTEM=%.*s", static_cast<int>(subsystem.size()), subsystem.data(),
                    "ZENDROVA_CATEGORY=%.*s", static_cast<int>(category.size()), category.data(),
                    nullptr);
}

void CapturingLog::write(LogLevel level, std::string_view subsystem, std::string_view category,
                         std::string_view message) {
    std::lock_guard lock(mutex_);
    entries_.push_back({level, std::string(subsystem), std::string(category), std::string(message)});
}

std::vector<CapturingLog::Entry> CapturingLog::entries() const {
    std::lock_guard lock(mutex_);
    // The copy is made before the lock is released, so a later write or clear cannot disturb what
    // the caller iterates.
    return entries_;
}

void CapturingLog::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace zendrova
