/*
 * Runs real programs to completion and checks what comes back: the exit status, or nullopt when
 * the program cannot be started or a signal ends it. Arguments and output are checked through a
 * shell child.
 */
#include "platform/SpawnProcess.hpp"

#include <gtest/gtest.h>

#include "support/TestSupport.hpp"

namespace zendrova {
namespace {

TEST(SpawnProcess, ReportsTheExitStatusOrNothing) {
    EXPECT_EQ(runProcess("/bin/true", {}), 0);
    EXPECT_EQ(runProcess("/bin/sh", {"-c", "exit 3"}), 3);
    EXPECT_EQ(runProcess("/nonexistent/tool", {}), std::nullopt);
    EXPECT_EQ(runProcess("/bin/sh", {"-c", "kill -KILL $$"}), std::nullopt) << "ended by a signal";
}

TEST(SpawnProcess, PassesArgumentsVerbatimWithoutAShell) {
    test::TemporaryDirectory directory;
    // After `-c` and the script, the next argument becomes `$0`, here the output file, and the
    // rest form `"$@"`. printf repeats its format for each, ending every argument with a bar.
    const auto target = directory.path() / "out";
    // A shell would expand or split these; posix_spawn hands them over unchanged.
    ASSERT_EQ(runProcess("/bin/sh", {"-c", "printf '%s|' \"$@\" > \"$0\"", target.string(), "a b", "$HOME", "*"}), 0);
    EXPECT_EQ(test::readFile(target), "a b|$HOME|*|");
}

TEST(SpawnProcess, SendsOutputToTheNullDeviceOnlyWhenAsked) {
    const std::vector<std::string> speak{"-c", "echo out; echo err >&2"};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(runProcess("/bin/sh", speak, ChildOutput::inherit), 0);
    EXPECT_EQ(runProcess("/bin/sh", speak, ChildOutput::discard), 0);
    // Both runs are captured together, so a single "out" shows that the second one was silent.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "out\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "err\n");
}

}  // namespace
}  // namespace zendrova
