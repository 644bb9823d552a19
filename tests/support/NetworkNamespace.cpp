/*
 * Runs a test body in a forked child that has a network namespace of its own and replays the
 * GoogleTest results in the caller. The child gathers its results in memory and writes them to a
 * pipe as one byte string just before it exits. The parent reads that pipe to its end, then reaps
 * the child, then decodes. Reading comes first because a report larger than the pipe's buffer
 * would leave the child blocked in write while the parent waited for it to exit.
 */
#include "support/NetworkNamespace.hpp"

#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "zendrova/platform/Rtnetlink.hpp"
#include "zendrova/platform/ChildProcess.hpp"
#include "zendrova/platform/UniqueFd.hpp"
#include "support/TestSupport.hpp"

namespace zendrova::test {

namespace {

// One GoogleTest result as it travels from the child to the parent.
struct CapturedResult {
    testing::TestPartResult::Type type = testing::TestPartResult::kSuccess;
    int line = 0;
    std::string file;
    std::string message;
};

// The machine's own byte order is enough here, since writer and reader are a process and its fork.
void appendNumber(std::string& out, std::uint32_t value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

// A length prefix instead of a terminator lets a message hold newlines or NUL bytes: "ab" becomes
// six bytes, the number 2 and then the two letters.
void appendText(std::string& out, const std::string& text) {
    appendNumber(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// The field order must match Decoder::next(). A negative line survives the trip: -1 goes out as
// 4294967295 and is cast back to -1.
std::string encode(const CapturedResult& result) {
    std::string out;
    appendNumber(out, static_cast<std::uint32_t>(result.type));
    appendNumber(out, static_cast<std::uint32_t>(result.line));
    appendText(out, result.file);
    appendText(out, result.message);
    return out;
}

// Consumes the report from the front by shrinking a view, so the string behind it must outlive the
// decoder.
class Decoder {
public:
    explicit Decoder(std::string_view bytes) : bytes_(bytes) {}

    std::optional<CapturedResult> next() {
        CapturedResult result;
        std::uint32_t type = 0;
        std::uint32_t line = 0;
        if (!number(type) || !number(line) || !text(result.file) || !text(result.message)) {
            return std::nullopt;
        }
        result.type = static_cast<testing::TestPartResult::Type>(type);
        result.line = static_cast<int>(line);
        return result;
    }

    // Tells a clean end from a record cut short, since next() returns nothing for both.
    bool finished() const { return bytes_.empty(); }

private:
    bool number(std::uint32_t& value) {
        if (bytes_.size() < sizeof(value)) {
            return false;
        }
        std::memcpy(&value, bytes_.data(), sizeof(value));
        bytes_.remove_prefix(sizeof(value));
        return true;
    }

    bool text(std::string& value) {
        std::uint32_t size = 0;
        // The size has been consumed by now, so what is left is compared with the text alone;
        // remove_prefix beyond the end would be undefined.
        if (!number(size) || bytes_.size() < size) {
            return false;
        }
        value.assign(bytes_.substr(0, size));
        bytes_.remove_prefix(size);
        return true;
    }

    std::string_view bytes_;
};

// Loops because a write to a pipe may take only part of the bytes.
void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// End of file comes only once every copy of the pipe's write end is closed.
std::string readAll(int fd) {
    std::string bytes;
    char chunk[4096];
    for (;;) {
        const ssize_t received = ::read(fd, chunk, sizeof(chunk));
        if (received < 0 && errno == EINTR) {
            continue;
        }
        if (received <= 0) {
            return bytes;
        }
        bytes.append(chunk, static_cast<std::size_t>(received));
    }
}

// The child's side: never returns.
[[noreturn]] void runChild(const std::function<void()>& body, int reportFd, std::chrono::seconds timeLimit) {
    ::alarm(static_cast<unsigned>(timeLimit.count()));
    // A refused unshare is sent as a skip with exit status 0: the body has not run, so nothing has
    // failed.
    if (::unshare(CLONE_NEWNET) != 0) {
        const CapturedResult skip{testing::TestPartResult::kSkip, __LINE__, __FILE__,
                                  std::string("cannot create a network namespace: ") + std::strerror(errno)};
        writeAll(reportFd, encode(skip));
        ::_exit(0);
    }
    testing::TestPartResultArray results;
    {
        // Threads the body starts report to the global reporter; this thread may have inherited a
        // reporter of its own from the parent (a test that checks for failures), which would win.
        const testing::ScopedFakeTestPartResultReporter allThreads(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        const testing::ScopedFakeTestPartResultReporter thisThread(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        try {
            Rtnetlink().setLinkUp("lo");
            body();
        } catch (const std::exception& error) {
            ADD_FAILURE() << "uncaught exception in the network namespace: " << error.what();
        } catch (...) {
            ADD_FAILURE() << "uncaught exception of unknown type in the network namespace";
        }
    }
    // Read only after the block above has ended, when both reporters are gone and nothing more is
    // added to the results.
    std::string report;
    for (int i = 0; i < results.size(); ++i) {
        const testing::TestPartResult& part = results.GetTestPartResult(i);
        report += encode(CapturedResult{part.type(), part.line_number(),
                                        part.file_name() != nullptr ? part.file_name() : "", part.message()});
    }
    writeAll(reportFd, report);
    // _exit does not flush stdio, so output the body printed is pushed out here.
    std::fflush(nullptr);
    ::_exit(0);
}

}  // namespace

void runInNetworkNamespace(const std::function<void()>& body, std::chrono::seconds timeLimit) {
    if (!runningAsRoot()) {
        GTEST_SKIP() << "needs root to create a private network namespace";
    }
    int ends[2];
    // Close-on-exec keeps programs the body executes from holding the write end, which would delay
    // the parent's end of file until they exit.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        FAIL() << "pipe2: " << std::strerror(errno);
    }
    UniqueFd reportReader(ends[0]);
    UniqueFd reportWriter(ends[1]);
    // Text still buffered would be copied into the child and printed a second time by the flush
    // there.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        FAIL() << "fork: " << std::strerror(errno);
    }
    if (child == 0) {
        reportReader.reset();
        runChild(body, reportWriter.get(), timeLimit);
    }
    // With this copy open, readAll would never see the end of the pipe.
    reportWriter.reset();
    const std::string report = readAll(reportReader.get());
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    // Held back until the loop is done, because GTEST_SKIP returns from this function and would
    // drop the failures still to be replayed. Of several skips the last reason stays.
    std::optional<std::string> skipReason;
    Decoder decoder(report);
    while (!decoder.finished()) {
        const std::optional<CapturedResult> result = decoder.next();
        if (!result) {
            // Without a whole record the start of the next one is unknown, so decoding stops.
            ADD_FAILURE() << "garbled result report from the network namespace child";
            break;
        }
        switch (result->type) {
        case testing::TestPartResult::kSkip:
            skipReason = result->message;
            break;
        case testing::TestPartResult::kNonFatalFailure:
        case testing::TestPartResult::kFatalFailure:
            // A fatal failure is replayed as a non-fatal one, so the loop goes on to the results
            // after it.
            ADD_FAILURE_AT(result->file.c_str(), result->line) << result->message;
            break;
        case testing::TestPartResult::kSuccess:
            break;
        }
    }
    if (WIFSIGNALED(status)) {
        // A child killed before it wrote its report leaves an empty one, which decodes as no
        // results; without this check the test would pass.
        ADD_FAILURE() << "the network namespace child was killed by signal " << WTERMSIG(status)
                      << (WTERMSIG(status) == SIGALRM ? " (time limit reached)" : "");
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the network namespace child exited with status " << WEXITSTATUS(status)
                      << " before reporting";
    }
    if (skipReason) {
        GTEST_SKIP() << *skipReason;
    }
}

bool runIp(const std::vector<std::string>& arguments) {
    try {
        // A system_error from the run counts as false, like a nonzero exit status.
        return ChildProcess::run({.executable = "/bin/ip", .arguments = arguments}).exitedWith(0);
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace zendrova::test
