/*
 * Tests the helper that runs a test body in a child process with its own network namespace. One
 * test shows that the body and the tools it spawns share that namespace and leave nothing behind,
 * the other that whatever goes wrong in the child surfaces as a failure in the calling test.
 */
#include "support/NetworkNamespace.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <net/if.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/TestSupport.hpp"

namespace zendrova::test {
namespace {

// The link text carries the namespace's inode number, as in "net:[4026531840]", so unequal paths
// mean different namespaces.
std::filesystem::path networkNamespaceOfThisProcess() { return std::filesystem::read_symlink("/proc/self/ns/net"); }

TEST(NetworkNamespace, RunsTheBodyAndItsProcessesInAFreshNamespace) {
    const auto outside = networkNamespaceOfThisProcess();
    bool ranHere = false;
    runInNetworkNamespace([&] {
        ranHere = true;
        EXPECT_NE(networkNamespaceOfThisProcess(), outside);
        // A device made by a spawned tool is visible to the body: both share the namespace.
        ASSERT_TRUE(runIp({"link", "add", "probe0", "type", "veth", "peer", "name", "probe1"}));
        EXPECT_NE(::if_nametoindex("probe0"), 0u);
        EXPECT_NE(::if_nametoindex("lo"), 0u);
    });
    // The child sets its own copy of the variable, so the capture by reference changes nothing
    // here.
    EXPECT_FALSE(ranHere) << "the body runs in the child only";
    EXPECT_EQ(::if_nametoindex("probe0"), 0u) << "nothing leaks into the test's own namespace";
}

TEST(NetworkNamespace, ReportsFailuresAndCrashesOfTheBodyInTheCallingTest) {
    if (!runningAsRoot()) {
        GTEST_SKIP() << "needs root to create a private network namespace";
    }
    // The macro wants exactly one non-fatal failure containing the text, so even a fatal assertion
    // in the child must arrive as a single non-fatal one.
    EXPECT_NONFATAL_FAILURE(runInNetworkNamespace([] { ADD_FAILURE() << "reported from the child"; }),
                            "reported from the child");
    EXPECT_NONFATAL_FAILURE(
        runInNetworkNamespace([] { std::thread([] { ADD_FAILURE() << "from a thread of the child"; }).join(); }),
        "from a thread of the child");
    EXPECT_NONFATAL_FAILURE(runInNetworkNamespace([] { ASSERT_EQ(1, 2) << "fatal in the child"; }),
                            "fatal in the child");
    EXPECT_NONFATAL_FAILURE(runInNetworkNamespace([] { throw std::runtime_error("thrown in the child"); }),
                            "thrown in the child");
    EXPECT_NONFATAL_FAILURE(runInNetworkNamespace([] { std::abort(); }), "killed by signal 6");
    // pause() does not return by itself, so only the one-second limit can end this child.
    EXPECT_NONFATAL_FAILURE(runInNetworkNamespace([] { ::pause(); }, std::chrono::seconds(1)),
                            "time limit reached");
}

}  // namespace
}  // namespace zendrova::test
