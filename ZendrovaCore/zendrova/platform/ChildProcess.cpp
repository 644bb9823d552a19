/*
 * Runs one program to its end and returns how it ended with the start of what it printed. Output
 * goes to unlinked temporary files instead of pipes, so nothing has to be drained while waiting.
 * The order matters: open the files, start the child, wait or kill, and only then read back. A
 * failed start throws, while a bad exit status, a signal or a time-out is told in the result.
 */
#include "zendrova/platform/ChildProcess.hpp"

#include "zendrova/common/UUID.hpp"
#include "zendrova/platform/SystemError.hpp"
#include "zendrova/platform/UniqueFd.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

extern char** environ;

namespace zendrova {

namespace {

// A capture file: created under a fresh random name, unlinked at once, read back from the start.
UniqueFd openCaptureFile() {
    const auto path = ChildProcess::temporaryDirectory() / UUID::random().text();
    // O_EXCL makes the open fail if the name is already taken, even by a symbolic link, and 0600
    // keeps other users out.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        throwErrno(errno, "create " + path.string());
    }
    ::unlink(path.c_str());
    // The unlinked file lives on through its open descriptors and is freed when the last one
    // closes.
    return fd;
}

std::string readCapture(const UniqueFd& fd, std::size_t limit) {
    // The child has ended: what it wrote is all there, so only that much is set aside.
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && info.st_size >= 0) {
        limit = std::min(limit, static_cast<std::size_t>(info.st_size));
    }
    std::string out(limit, '\0');
    std::size_t filled = 0;
    while (filled < limit) {
        // The explicit offset reads from the start of the file, wherever the child's writes left
        // the shared file position.
        const ssize_t n = ::pread(fd.get(), out.data() + filled, limit - filled, static_cast<off_t>(filled));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    out.resize(filled);
    return out;
}

}  // namespace

ChildProcess::Result ChildProcess::run(const Request& request) {
    const UniqueFd output = openCaptureFile();
    // Stays empty when standard error is not wanted; that passes -1 to the child and skips the
    // read at the end.
    UniqueFd error;
    if (request.captureStandardError) {
        error = openCaptureFile();
    }
    // With the default limit of 65536 bytes the child may write 131072 to a file, of which the
    // first 65536 are kept.
    const RunningChild::Start start{
        .executable = request.executable,
        .arguments = request.arguments,
        .environment = request.environment,
        .standardInput = request.standardInput.value_or(-1),
        .standardOutput = output.get(),
        .standardError = error ? error.get() : -1,
        // A limit too large to add the margin to is no limit.
        .fileSizeLimit = request.outputLimit > RLIM_INFINITY - ChildProcess::writeMargin
                             ? RLIM_INFINITY
                             : static_cast<rlim_t>(request.outputLimit + ChildProcess::writeMargin),
    };
    // The time limit counts from here, before the start.
    const auto deadline = RunningChild::deadlineAfter(request.timeLimit);
    RunningChild child = RunningChild::start(start);

    Result result;
    // No ending means that the deadline passed with the child still running.
    if (const auto ending = child.waitUntil(deadline)) {
        result.termination = ending->signalled ? Termination::signalled : Termination::exited;
        result.code = ending->code;
    } else {
        child.kill();
        result.termination = Termination::timedOut;
        result.code = SIGKILL;
    }
    // Runs after a time-out as well, so the result then holds what was printed before the kill.
    result.standardOutput = readCapture(output, request.outputLimit);
    if (error) {
        result.standardError = readCapture(error, request.outputLimit);
    }
    return result;
}

bool ChildProcess::isExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    // Directories can carry execute permission too, hence the test for a regular file. AT_EACCESS
    // checks with the effective user and group, as exec does, not the real ones.
    return std::filesystem::is_regular_file(path, error) &&
           ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

EnvironmentMap ChildProcess::currentEnvironment() {
    EnvironmentMap out;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // Splits at the first "=", so "A=b=c" gives the name "A" and the value "b=c".
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        out.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return out;
}

std::filesystem::path ChildProcess::temporaryDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    return (tmp != nullptr && *tmp != '\0') ? std::filesystem::path(tmp) : std::filesystem::path("/tmp");
}

}  // namespace zendrova
