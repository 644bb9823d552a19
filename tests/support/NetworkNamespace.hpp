#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace zendrova::test {

// Runs body inside a fresh, private network namespace, so that tests may create devices,
// addresses and routes without touching the machine's own interfaces.
//
// How: the test process forks; the child calls unshare(CLONE_NEWNET), brings "lo" up and runs
// body with every GoogleTest result (EXPECT_*, ASSERT_*, ADD_FAILURE, GTEST_SKIP, from any
// thread) captured; it sends them back through a pipe and leaves with _exit. The parent replays
// each result in the calling test at its original file and line. A forked child was chosen over
// unsharing a thread because the namespace then holds for the whole child process: every thread
// the body starts and every process it spawns (a real zendrova-helper, its clients, `ip`) lives
// in the same namespace, and the namespace disappears with its last process.
//
// Put the whole test in body: the parent runs nothing of it. A child that crashes, exits by
// itself or outlives the time limit (it is then killed by SIGALRM) fails the test. The calling
// test is skipped, with the reason, when not running as root or when the namespace cannot be
// created. The test process should not have other threads running when this is called (fork).
void runInNetworkNamespace(const std::function<void()>& body,
                           std::chrono::seconds timeLimit = std::chrono::seconds(120));

// Runs the system's `ip` tool with the arguments (to set up dummy devices, addresses and routes
// around the code under test); true when it exits with status 0. Its error output is kept.
bool runIp(const std::vector<std::string>& arguments);

}  // namespace zendrova::test
