#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zendrova {

/// The platform log's levels, from least to most severe.
enum class LogLevel { debug, info, notice, error, fault };

/// The level's lower-case name ("debug" … "fault").
std::string_view logLevelName(LogLevel level);

/// Where the core library's log lines go; each line carries a subsystem and a category.
class PlatformLog {
public:
    /// Destroys the log.
    virtual ~PlatformLog() = default;
    /// Writes one line.
    virtual void write(LogLevel level, std::string_view subsystem, std::string_view category,
                       std::string_view message) = 0;
};

/// Sends each line to the systemd journal with MESSAGE, PRIORITY, ZENDROVA_SUBSYSTEM and
/// ZENDROVA_CATEGORY fields.
class JournalLog final : public PlatformLog {
public:
    /// Sends one line to the journal.
    void write(LogLevel level, std::string_view subsystem, std::string_view category,
               std::string_view message) override;
};

/// Keeps every line in memory, for tests. Safe to use from several threads.
class CapturingLog final : public PlatformLog {
public:
    /// One line as written.
    struct Entry {
        LogLevel level;  ///< its level
        std::string subsystem;  ///< its subsystem, as in "zendrova.core"
        std::string category;  ///< its category within the subsystem
        std::string message;  ///< the text
        /// Field-wise equality.
        bool operator==(const Entry&) const = default;
    };

    /// Keeps the line.
    void write(LogLevel level, std::string_view subsystem, std::string_view category,
               std::string_view message) override;
    /// Every line kept so far, oldest first.
    std::vector<Entry> entries() const;
    /// Forgets every line kept so far.
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace zendrova
