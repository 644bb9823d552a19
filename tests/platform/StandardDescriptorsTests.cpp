/*
 * Checks that closed standard descriptors are filled with /dev/null while open ones keep their
 * targets. Each case runs in a forked child, which reports its state as lines of text, and the
 * parent compares them with what it sees on its own descriptors.
 */
#include "zendrova/platform/StandardDescriptors.hpp"
#include "zendrova/platform/UniqueFd.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace zendrova {
namespace {

std::string target(int descriptor) {
    std::error_code error;
    // The error_code overload keeps a missing entry from throwing, so a closed descriptor becomes
    // the word "closed".
    const auto link = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error);
    return error ? "closed" : link.string();
}

// What 0, 1 and 2 are, and where the next open lands, in a forked copy of this test that
// closed `closed` and then filled the closed ones; one line a descriptor.
std::vector<std::string> afterFilling(const std::set<int>& closed) {
    const std::string report = test::inForkedChild([&] {
        for (const int descriptor : closed) {
            ::close(descriptor);
        }
        std::string lines = fillClosedStandardDescriptors() ? "filled\n" : "not filled\n";
        for (int descriptor = 0; descriptor <= 2; ++descriptor) {
            lines += target(descriptor) + "\n";
        }
        // open returns the lowest free number, so a result above 2 proves that none of the three
        // was left closed.
        const UniqueFd next(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        lines += next.get() > STDERR_FILENO ? "next above 2\n" : "next " + std::to_string(next.get()) + "\n";
        return lines;
    });
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = report.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(report.substr(start, end - start));
    }
    return lines;
}

TEST(StandardDescriptors, ClosedOnesBecomeDevNullAndTheOthersStay) {
    for (const std::set<int>& closed : {std::set<int>{}, {1}, {0, 2}, {0, 1, 2}}) {
        SCOPED_TRACE(testing::PrintToString(closed));
        std::vector<std::string> expected{"filled"};
        for (int descriptor = 0; descriptor <= 2; ++descriptor) {
            // An untouched descriptor is inherited across the fork, so the parent's own target is
            // the expected one. For {0, 2} the list is "filled", "/dev/null", the parent's target
            // of 1, "/dev/null", "next above 2".
            expected.push_back(closed.contains(descriptor) ? "/dev/null" : target(descriptor));
        }
        expected.push_back("next above 2");
        EXPECT_EQ(afterFilling(closed), expected);
    }
}

}  // namespace
}  // namespace zendrova
