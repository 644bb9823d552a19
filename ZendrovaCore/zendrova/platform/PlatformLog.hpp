#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zendrova {

// The platform log's levels, from least to most severe.
enum class LogLevel { debug, info, notice, error, fault };

std::string_view logLevelName(LogLevel level);

// Where the core library's log lines go; each line carries a subsystem and a category.
class PlatformLog {
public:
    virtual ~PlatformLog() = default;
    virtual void write(LogLevel level, std::string_view subsystem, std::string_view category,
                       std::string_view message) = 0;
};

// Sends each line to the systemd journal with MESSAGE, PRIORITY, ZENDROVA_SUBSYSTEM and
// ZENDROVA_CATEGORY fields.
class JournalLog final : public PlatformLog {
public:
    void write(LogLevel level, std::string_view subsystem, std::string_view category,
               std::string_view message) override;
};

// Keeps every line in memory, for tests. Safe to use from several threads.
class CapturingLog final : public PlatformLog {
public:
    struct Entry {
        LogLevel level;
        std::string subsystem;
        std::string category;
        std::string message;
        bool operator==(const Entry&) const = default;
    };

    void write(LogLevel level, std::string_view subsystem, std::string_view category,
               std::string_view message) override;
    std::vector<Entry> entries() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace zendrova
