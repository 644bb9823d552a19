/*
 * Runs real programs through ChildProcess::run and checks what they receive and what comes back. A
 * request names the executable and, if wanted, arguments, environment, limits and streams. A child
 * that started yields a termination, a code and the captured text, while one that cannot start
 * throws std::system_error. Most scripts are written into the fixture's directory just before they
 * run.
 */
#include "zendrova/platform/ChildProcess.hpp"

#include "fixtures/FakeCompanion.hpp"
#include "zendrova/platform/UniqueFd.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <limits>

#include <string>
#include <system_error>

namespace zendrova {
namespace {

using namespace std::chrono_literals;

class ChildProcessTest : public test::CompanionTest {
protected:
    // Each call overwrites the same file, so a path from an earlier call then runs the new body;
    // run a script before making the next.
    std::filesystem::path program(std::string_view body) {
        return test::writeProgram(programs.path() / "program", body);
    }
};

TEST_F(ChildProcessTest, ReportsHowTheChildEnded) {
    struct Case {
        const char* body;
        ChildProcess::Termination termination;
        int code;
        std::string output;
    };
    // The code is read by the termination: an exit status after exited, the signal number after
    // signalled. Output printed before a non-zero exit is kept.
    const Case cases[] = {
        {"echo hello", ChildProcess::Termination::exited, 0, "hello\n"},
        {"printf partial; exit 3", ChildProcess::Termination::exited, 3, "partial"},
        {"kill -TERM $$", ChildProcess::Termination::signalled, SIGTERM, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto result = ChildProcess::run({.executable = program(c.body), .timeLimit = 10s});
        EXPECT_EQ(result.termination, c.termination);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.standardOutput, c.output);
    }
}

TEST_F(ChildProcessTest, PassesArgumentsVerbatimWithoutAShell) {
    // A shell would expand $HOME and *, and end the command at the semicolon; the echo shows that
    // each argument arrives as written.
    const auto result = ChildProcess::run({.executable = "/bin/echo", .arguments = {"$HOME", "a b", ";", "*"}});
    EXPECT_EQ(result.standardOutput, "$HOME a b ; *\n");
}

TEST_F(ChildProcessTest, GivesExactlyTheExplicitEnvironment) {
    const test::ScopedEnvironment marker("ZENDROVA_TEST_MARKER", "inherited");
    const auto explicitRun = ChildProcess::run(
        {.executable = "/usr/bin/env", .environment = EnvironmentMap{{"A", "1"}, {"B", "two words"}}});
    EXPECT_EQ(explicitRun.standardOutput, "A=1\nB=two words\n");

    const auto inherited = ChildProcess::run({.executable = "/usr/bin/env"});
    EXPECT_NE(inherited.standardOutput.find("ZENDROVA_TEST_MARKER=inherited\n"), std::string::npos);

    // Passed on as A=B=1, this entry would reach the child as A with the value B=1, so the name is
    // refused.
    EXPECT_THROW(ChildProcess::run({.executable = "/usr/bin/env", .environment = EnvironmentMap{{"A=B", "1"}}}),
                 std::system_error);
}

TEST_F(ChildProcessTest, KeepsOnlyTheStartOfLongOutput) {
    const auto result =
        ChildProcess::run({.executable = program("head -c 100000 /dev/zero | tr '\\0' x"), .outputLimit = 65});
    EXPECT_EQ(result.standardOutput, std::string(65, 'x'));
}

TEST_F(ChildProcessTest, CapturesStandardErrorAndFeedsStandardInputWhenAsked) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    ASSERT_EQ(::write(writeEnd.get(), "from stdin", 10), 10);
    // While a writing end stays open, cat does not see the end of its input and keeps waiting for
    // more.
    writeEnd.reset();

    const auto result = ChildProcess::run({.executable = program("cat; echo oops >&2"),
                                           .captureStandardError = true,
                                           .standardInput = readEnd.get()});
    EXPECT_EQ(result.standardOutput, "from stdin");
    EXPECT_EQ(result.standardError, "oops\n");

    const auto quiet = ChildProcess::run({.executable = program("cat; echo oops >&2")});
    EXPECT_EQ(quiet.standardOutput, "");  // standard input is the null device
    EXPECT_EQ(quiet.standardError, "");
}

TEST_F(ChildProcessTest, HandsTheChildNoOtherDescriptor) {
    UniqueFd leaked(::open("/dev/null", O_RDONLY));  // deliberately without close-on-exec
    // F_DUPFD takes the lowest free number from 50 up and leaves close-on-exec off, so this one
    // would show up in the listing if only the low numbers were handled.
    UniqueFd high(::fcntl(leaked.get(), F_DUPFD, 50));
    const auto result = ChildProcess::run({.executable = "/bin/ls", .arguments = {"/proc/self/fd"}});
    // 3 is the directory ls itself opens.
    EXPECT_EQ(result.standardOutput, "0\n1\n2\n3\n");
}

TEST_F(ChildProcessTest, KillsAndReapsAChildThatOutlivesItsLimitWithWhatItStarted) {
    const auto pidFile = programs.path() / "grandchild.pid";
    // The script starts a sleep of its own, records its process id and waits. Killing just the
    // shell would leave that sleep running, so what the script started has to be ended as well.
    const auto path = program("sleep 1000 & echo $! > '" + pidFile.string() + "'; printf started; wait");
    const auto started = std::chrono::steady_clock::now();
    const auto result = ChildProcess::run({.executable = path, .timeLimit = 300ms});
    const auto elapsed = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(result.termination, ChildProcess::Termination::timedOut);
    EXPECT_EQ(result.standardOutput, "started");
    EXPECT_GE(elapsed, 300ms);
    EXPECT_LT(elapsed, 5s);
    const pid_t grandchild = std::stoi(test::readFile(pidFile));
    EXPECT_TRUE(test::processEnded(grandchild));
}

TEST_F(ChildProcessTest, WorksForACallerWithoutStandardStreams) {
    // The caller is a forked copy of this test with 0, 1 and 2 closed; it sends back what its own
    // children printed.
    const auto path = program("read line; echo \"out $line\"; echo err >&2");
    const std::string report = test::inForkedChild([&] {
        ::close(STDIN_FILENO);
        ::close(STDOUT_FILENO);
        ::close(STDERR_FILENO);
        // With 0, 1 and 2 closed the pipe takes the lowest free numbers, 0 and 1, so the
        // descriptor given as standard input already has a number that the child's own streams
        // need.
        int input[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::write(input[1], "in\n", 3) != 3) {
            return std::string("no input pipe");
        }
        ::close(input[1]);  // lands on 0 or 1: a standard input below 3 too
        const auto first = ChildProcess::run({.executable = path, .captureStandardError = true, .standardInput = input[0]});
        // Now with 0, 1 and 2 all free: the capture files are opened onto them.
        ::close(input[0]);
        const auto second = ChildProcess::run({.executable = path, .captureStandardError = true});
        return first.standardOutput + "|" + first.standardError + "|" + second.standardOutput + "|" +
               second.standardError;
    });
    // The second run got no input, so read finds the null device empty and "out " ends after its
    // blank.
    EXPECT_EQ(report, "out in\n|err\n|out \n|err\n");
}

TEST_F(ChildProcessTest, BoundsWhatTheChildCanWrite) {
    // A child writing without end is stopped by its first write past the limit and margin (the
    // write fails), long before its time limit, and is not killed for it.
    const auto started = std::chrono::steady_clock::now();
    // cat fails on the refused write and ends with 1; its own message is thrown away so that
    // standard error holds just the shell's line. The shell then ends normally, which is why
    // exited is expected.
    const auto result = ChildProcess::run(
        {.executable = program("cat /dev/zero 2>/dev/null; echo \"cat ended: $?\" >&2"), .timeLimit = 20s, .outputLimit = 65,
         .captureStandardError = true});
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(result.termination, ChildProcess::Termination::exited);
    EXPECT_EQ(result.standardOutput, std::string(65, '\0'));
    EXPECT_EQ(result.standardError, "cat ended: 1\n");

    // Up to the limit and the margin, writing works; what is kept is the start.
    const auto within = ChildProcess::run(
        {.executable = program("head -c " + std::to_string(65 + ChildProcess::writeMargin) + " /dev/zero"),
         .outputLimit = 65});
    // The child may fill the margin and still succeed, but the margin is not part of the result:
    // 65 bytes are kept.
    EXPECT_TRUE(within.exitedWith(0));
    EXPECT_EQ(within.standardOutput, std::string(65, '\0'));
}

TEST_F(ChildProcessTest, RefusesWhatCannotBeStarted) {
    const auto notExecutable = test::writeProgram(programs.path() / "plain", "echo never", 0644);
    // execve would read the last name only up to its NUL byte, and run "/bin/true".
    const std::filesystem::path withNul(std::string("/bin/true\0never", 15));
    // A missing file, one without execute permission, a directory, and a name with a NUL inside.
    // The explicit length 15 (9 + 1 + 5) keeps the text behind the NUL, which a plain C string
    // would lose.
    for (const auto& path : {programs.path() / "missing", notExecutable, programs.path(), withNul}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(ChildProcess::run({.executable = path}), std::system_error);
    }
}

// Limits too large for the clock or for the file size limit mean "no limit", not an overflow
// that ends the child at once or refuses its output.
TEST_F(ChildProcessTest, LimitsBeyondWhatCanBeCountedAreNoLimits) {
    const auto result = ChildProcess::run({.executable = program("echo hello"),
                                           .timeLimit = std::chrono::nanoseconds::max(),
                                           .outputLimit = std::numeric_limits<std::size_t>::max()});
    EXPECT_EQ(result.termination, ChildProcess::Termination::exited);
    EXPECT_EQ(result.standardOutput, "hello\n");
}

TEST(ChildProcessCapture, FailsCleanlyWithoutATemporaryDirectory) {
    const test::ScopedEnvironment tmpdir("TMPDIR", "/nonexistent/zendrova");
    // The captured output goes to temporary files, so without a usable directory the run throws;
    // the check below shows that no child is left behind.
    EXPECT_THROW(ChildProcess::run({.executable = "/bin/true"}), std::system_error);
    EXPECT_TRUE(test::hasNoChildren());
}

}  // namespace
}  // namespace zendrova
