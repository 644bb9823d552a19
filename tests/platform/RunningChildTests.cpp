/*
 * Starts small shell scripts as child processes and checks how they are waited for, killed and
 * reaped. A script's output goes to a file in a temporary directory, which the test reads back by
 * path. Its input is the read end of a pipe whose write end the test holds, so a script that reads
 * blocks until the test writes or closes that end. Endings are compared as a pair: whether a
 * signal ended the child, then the signal number or exit status.
 */
#include "zendrova/platform/RunningChild.hpp"

#include "fixtures/FakeCompanion.hpp"
#include "zendrova/platform/UniqueFd.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace zendrova {
namespace {

using namespace std::chrono_literals;

// A child whose standard streams are a pipe in and a file out, both the test's.
class RunningChildTest : public ::testing::Test {
protected:
    test::TemporaryDirectory programs;
    test::TemporaryDirectory scratch;

    // The descriptors are lent with get(), so the fixture still owns them after the start.
    // Standard output and standard error share one descriptor, so both streams land in the same
    // file in the order they are written.
    RunningChild startScript(std::string_view body) {
        const auto program = test::writeProgram(programs.path() / "program", body);
        return RunningChild::start({.executable = program,
                                    .standardInput = input.get(),
                                    .standardOutput = output.get(),
                                    .standardError = output.get()});
    }

    std::string written() const { return test::readFile(scratch.path() / "out"); }

    // Has to stay below `scratch`: members are initialized in declaration order, and this one
    // opens a file inside that directory.
    UniqueFd output{::open((scratch.path() / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    UniqueFd input;
    UniqueFd inputEnd;  // the test's end of the child's input: closing it ends the input

    void SetUp() override {
        int ends[2];
        // Close-on-exec matters for the write end: a child that inherited it would hold its own
        // input open, and closing `inputEnd` would never produce end of file.
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        input.reset(ends[0]);
        inputEnd.reset(ends[1]);
    }
};

TEST_F(RunningChildTest, WaitingEndsWhenTheChildDoesNotAtTheDeadline) {
    // At end of file `read` fails, but the shell carries on to `exit 3`, which gives the status
    // expected below.
    auto child = startScript("read line; exit 3");
    EXPECT_FALSE(child.ended());  // waiting for its input
    // The input ends: it reads end of file and exits at once.
    inputEnd.reset();
    const auto started = RunningChild::Clock::now();
    const auto ending = child.waitFor(30s);
    // The bound lies well under the 30 s deadline, so passing it shows that the wait ended with
    // the child's exit and not by timing out.
    EXPECT_LT(RunningChild::Clock::now() - started, 10s);
    EXPECT_EQ(ending, (RunningChild::Ending{false, 3}));
    EXPECT_EQ(child.ended(), ending);  // reaped once, remembered after
    EXPECT_EQ(child.kill(), *ending);
}

TEST_F(RunningChildTest, ADeadlineThatPassesLeavesItRunningUntilKilledWithItsGroup) {
    const auto pidFile = scratch.path() / "grandchild.pid";
    // The background sleep stays in the shell's process group, since a non-interactive shell has
    // no job control. Its pid goes to a file because the test knows only the shell's own pid.
    auto child = startScript("sleep 1000 & echo $! > '" + pidFile.string() + "'; wait");
    const auto started = RunningChild::Clock::now();
    EXPECT_FALSE(child.waitFor(200ms));
    EXPECT_GE(RunningChild::Clock::now() - started, 200ms);
    EXPECT_FALSE(test::processEnded(child.pid()));

    EXPECT_EQ(child.kill(), (RunningChild::Ending{true, SIGKILL}));
    EXPECT_TRUE(test::processEnded(child.pid()));
    const pid_t grandchild = std::stoi(test::readFile(pidFile));
    // The grandchild is the shell's child, not the test's, so the test cannot wait for it and
    // polls for up to 5 s instead.
    for (auto deadline = RunningChild::Clock::now() + 5s;
         !test::processEnded(grandchild) && RunningChild::Clock::now() < deadline;) {
        std::this_thread::sleep_for(10ms);  // the kernel delivers the group's signal asynchronously
    }
    EXPECT_TRUE(test::processEnded(grandchild));
}

TEST_F(RunningChildTest, TheObjectKillsAndReapsItsChildWhenItGoes) {
    pid_t pid = -1;
    {
        // With `exec` the sleep takes over the shell's pid, so a single process has to be killed
        // and none is left behind it.
        auto child = startScript("exec sleep 1000");
        pid = child.pid();
        auto moved = std::move(child);  // only one of the two owns it
        EXPECT_TRUE(child.ended().has_value());  // the moved-from object owns no child
        EXPECT_FALSE(moved.ended());
    }
    EXPECT_TRUE(test::processEnded(pid));
    // A child that was killed but not reaped would still count here as a zombie.
    EXPECT_TRUE(test::hasNoChildren());
}

TEST_F(RunningChildTest, PlacesExactlyTheGivenDescriptorsAndResetsSignals) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
    // startScript passes `input`, so this pipe replaces the one from SetUp as the child's standard
    // input.
    input = std::move(readEnd);
    // A caller that ignores SIGTERM and blocks SIGUSR1 hands neither on.
    struct sigaction ignore {};
    // Ignored signals and the signal mask both survive an exec, so without a reset they would show
    // up in the child's SigIgn and SigBlk lines.
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGTERM, &ignore, &previous), 0);
    sigset_t blocked, previousMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask), 0);
    UniqueFd leaked(::open("/dev/null", O_RDONLY));  // deliberately without close-on-exec

    // The script prints its signal state, then "leaked" only if the extra descriptor is open in
    // it, then "own group" if field 5 of its stat line, the process group, equals its pid. It then
    // echoes one line of input and becomes a sleep that SIGTERM can end.
    auto child = startScript(
        "grep -E '^(SigIgn|SigBlk):' /proc/$$/status; [ -e /proc/$$/fd/" + std::to_string(leaked.get()) +
        " ] && echo leaked; [ \"$(cut -d' ' -f5 /proc/$$/stat)\" = $$ ] && echo own group; read line; "
        "echo \"$line\"; exec sleep 1000");
    ::sigaction(SIGTERM, &previous, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    // Sixteen characters and the newline that completes the script's `read`.
    ASSERT_EQ(::write(writeEnd.get(), "through the pipe\n", 17), 17);
    for (auto deadline = RunningChild::Clock::now() + 5s;
         written().find("through the pipe") == std::string::npos && RunningChild::Clock::now() < deadline;) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(written(),
              "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\nown group\nthrough the pipe\n");
    // This ends the sleep only if SIGTERM is back at its default action; if it were still ignored,
    // the wait below would time out.
    ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
    EXPECT_EQ(child.waitFor(10s), (RunningChild::Ending{true, SIGTERM}));
}

TEST_F(RunningChildTest, RefusesWhatCannotBeStartedAndLeavesNoChild) {
    struct Case {
        std::filesystem::path executable;
        std::vector<std::string> arguments;
        int error;
    };
    const auto notExecutable = test::writeProgram(programs.path() / "not-executable", "exit 0", 0644);
    // The last two cases give explicit lengths, 11 and 3, to keep the bytes after the NUL. Read as
    // C strings they would shrink to "/bin/true" and "a", and the program would start.
    const Case cases[] = {
        {programs.path() / "missing", {}, ENOENT},
        {notExecutable, {}, EACCES},
        {std::string("/bin/true\0x", 11), {}, EINVAL},
        {"/bin/true", {std::string("a\0b", 3)}, EINVAL},
    };
    for (const auto& c : cases) {
        try {
            RunningChild::start({.executable = c.executable,
                                 .arguments = c.arguments,
                                 .standardInput = input.get(),
                                 .standardOutput = output.get(),
                                 .standardError = output.get()});
            ADD_FAILURE() << c.executable << " started";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code().value(), c.error) << c.executable;
        }
    }
    // A process forked for a failed start must have been reaped too.
    EXPECT_TRUE(test::hasNoChildren());
}

}  // namespace
}  // namespace zendrova
