#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zendrova::test {

// A fresh directory under $TMPDIR, removed with everything in it when the value goes away.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// True when the test runs as root, so it may create namespaces, devices and foreign-owned files.
bool runningAsRoot();

// Reads a whole file; throws std::system_error when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// Writes a whole file, replacing it.
void writeFile(const std::filesystem::path& path, std::string_view contents);

// Runs `body` on a thread of its own and says whether it returned within `limit`. When it did
// not, the FIFO at `fifo` is opened for writing and closed again, which ends a read blocked on
// it, so that a failing test does not hang; the body is still waited for.
bool finishesWithoutAWriter(const std::filesystem::path& fifo, const std::function<void()>& body,
                            std::chrono::milliseconds limit = std::chrono::seconds(5));

// Runs `body` in a forked copy of this process, where it may close descriptors or change limits
// freely, and returns the text `body` returned there (an exception's message after "threw: ").
std::string inForkedChild(const std::function<std::string()>& body);

// Sleeps on a pidfd until the child `pid` of this process ends or `limit` passes. Once it has
// ended, it is reaped and its exit status returned (128 plus the signal that ended it);
// otherwise nothing, and it is left running.
std::optional<int> exitStatusWithin(pid_t pid, std::chrono::milliseconds limit);

}  // namespace zendrova::test
