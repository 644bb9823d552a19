/*
 * Shared test helpers for scratch directories, whole-file access and code that may block or upset
 * the test process. Failures to set something up are mostly thrown as std::system_error with
 * errno, while exitStatusWithin returns an empty value instead. The waiting helpers keep their
 * callers from hanging: one releases a blocked FIFO reader, the other polls a pidfd against a
 * deadline.
 */
#include "support/TestSupport.hpp"

#include "zendrova/platform/UniqueFd.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <future>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace zendrova::test {

namespace {
// An empty TMPDIR counts as unset; used as it is, it would make the directory relative to the
// current one.
std::filesystem::path temporaryRoot() {
    const char* tmp = std::getenv("TMPDIR");
    return (tmp != nullptr && *tmp != '\0') ? std::filesystem::path(tmp) : std::filesystem::path("/tmp");
}
}  // namespace

TemporaryDirectory::TemporaryDirectory() {
    std::string pattern = (temporaryRoot() / "zendrova-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X characters, so it needs a writable,
    // NUL-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    path_ = buffer.data();
}

TemporaryDirectory::~TemporaryDirectory() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

bool runningAsRoot() { return ::geteuid() == 0; }

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::system_error(errno, std::generic_category(), "open " + path.string());
    }
    std::ostringstream out;
    // For an empty file this sets the failbit on out, which str() ignores, so the result is an
    // empty string.
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::filesystem::path& path, std::string_view contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::system_error(errno, std::generic_category(), "open " + path.string());
    }
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

bool finishesWithoutAWriter(const std::filesystem::path& fifo, const std::function<void()>& body,
                            std::chrono::milliseconds limit) {
    auto running = std::async(std::launch::async, body);
    if (running.wait_for(limit) == std::future_status::ready) {
        // Rethrows in the caller whatever the body threw.
        running.get();
        return true;
    }
    // Open and close until the body is released (it may not have reached its open yet).
    while (running.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        // O_NONBLOCK makes the open fail at once while no reader has the FIFO open, instead of
        // blocking here; the loop then tries again 50 ms later.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) {
            ::close(writer);
        }
    }
    running.get();
    return false;
}

std::string inForkedChild(const std::function<std::string()>& body) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    const UniqueFd results(ends[0]);
    UniqueFd resultsWrite(ends[1]);
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    if (child == 0) {
        std::string report;
        try {
            report = body();
        } catch (const std::exception& error) {
            report = std::string("threw: ") + error.what();
        }
        for (std::size_t sent = 0; sent < report.size();) {
            const ssize_t n = ::write(resultsWrite.get(), report.data() + sent, report.size() - sent);
            if (n <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    // The read loop below ends only when no write end is left open, this one included. It runs
    // before waitpid so that a long report cannot block the child.
    resultsWrite.reset();
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = ::read(results.get(), buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(n));
    }
    ::waitpid(child, nullptr, 0);
    return report;
}

std::optional<int> exitStatusWithin(pid_t pid, std::chrono::milliseconds limit) {
    // A child that has ended but is not yet reaped can still be opened, and polls as ready at
    // once.
    const UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!pidfd) {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Computed from a fixed deadline, so interrupted polls do not extend the limit. Rounding
        // up turns 0.4 ms into 1 instead of an early 0, and the floor of 0 below matters because
        // poll takes a negative timeout as endless.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{pidfd.get(), POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready > 0) {
            break;
        }
        if (ready == 0 || errno != EINTR) {
            return std::nullopt;
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::nullopt;
        }
    }
    // A child ended by SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace zendrova::test
