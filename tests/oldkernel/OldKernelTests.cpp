// What must hold on the older kernels people run, each simulated in a forked child with the
// facilities of a newer kernel taken away (the filter is permanent, so never in this process).

#include "zendrova/platform/ChildProcess.hpp"
#include "zendrova/platform/CloseOnExec.hpp"
#include "zendrova/platform/PeerProcess.hpp"
#include "profile/OldKernelProfile.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace zendrova {
namespace {

// Runs `check` in a forked child under `profile`; its exit status (0 when the check held, 100
// when the profile could not be applied).
int underProfile(std::string_view profile, const std::function<int()>& check) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (test::OldKernelProfile::apply(profile)) {
            ::_exit(100);
        }
        ::_exit(check());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A few descriptors that are not close-on-exec, one far above the others; then `mark`, and
// whether exactly those from `lowest` up were marked (1 when one was left, 2 when one below was
// touched, 3 when marking failed).
int marksFrom(int lowest, bool (*mark)(int)) {
    int ends[2];
    if (::pipe(ends) != 0 || ::dup2(ends[0], 700) != 700) {
        return 4;
    }
    const int below = ::dup(ends[1]);  // typically 5: below `lowest` when the test asks 6
    const int above[] = {ends[0], ends[1], 700};
    if (!mark(lowest)) {
        return 3;
    }
    for (const int descriptor : above) {
        if (descriptor >= lowest && (::fcntl(descriptor, F_GETFD) & FD_CLOEXEC) == 0) {
            return 1;
        }
    }
    if (below < lowest && (::fcntl(below, F_GETFD) & FD_CLOEXEC) != 0) {
        return 2;
    }
    return 0;
}

TEST(OldKernelTest, DescriptorsAreMarkedCloseOnExecWithoutCloseRange) {
    struct Case {
        const char* profile;
        bool (*mark)(int);
    };
    for (const auto& [profile, mark] : {Case{"5.10", markCloseOnExecFrom}, Case{"5.2", markCloseOnExecFrom},
                                        Case{"6.1", markCloseOnExecWithoutCloseRange}}) {
        for (const int lowest : {3, 6}) {
            EXPECT_EQ(underProfile(profile, [lowest, mark = mark] { return marksFrom(lowest, mark); }), 0)
                << profile << " from " << lowest;
        }
    }
}

// The programs the launcher and the uninstall run start must start on 5.10, with none of the
// caller's descriptors. (Children are waited on through a pidfd, so nothing older is supported.)
TEST(OldKernelTest, ChildProcessesStartAndInheritOnlyTheirStandardStreams) {
    for (const char* profile : {"5.10"}) {
        const int status = underProfile(profile, [] {
            if (::dup2(STDERR_FILENO, 300) != 300) {
                return 4;
            }
            try {
                const auto result = ChildProcess::run({"/bin/ls", {"/proc/self/fd"}});
                // ls itself holds its directory open: 0, 1, 2 and that one.
                return result.exitedWith(0) && result.standardOutput == "0\n1\n2\n3\n" ? 0 : 1;
            } catch (const std::system_error&) {
                return 2;
            }
        });
        EXPECT_EQ(status, 0) << profile;
    }
}

// What the helper and its clients find out about the kernel: on 6.1 and 5.10 the connection
// holder is pinned instead of the peer pidfd; below 5.3 there is no way, and the reason names
// the missing call and the kernel.
TEST(OldKernelTest, PeerPinningFollowsTheKernel) {
    struct Case {
        const char* profile;
        PeerPinning::Way way;
    };
    for (const auto& [profile, way] : {Case{"6.1", PeerPinning::Way::connectionHolder},
                                       Case{"5.10", PeerPinning::Way::connectionHolder},
                                       Case{"5.2", PeerPinning::Way::none}}) {
        EXPECT_EQ(underProfile(profile, [way = way] { return PeerPinning::probe().way == way ? 0 : 1; }), 0)
            << profile;
    }
    const int explained = underProfile("5.2", [] {
        const auto explanation = PeerPinning::probe().unavailability();
        return explanation.find("pidfd_open: Function not implemented") != std::string::npos &&
                       explanation.find("(Linux " + PeerPinning::kernelRelease() + ")") != std::string::npos
                   ? 0
                   : 1;
    });
    EXPECT_EQ(explained, 0);
}

}  // namespace
}  // namespace zendrova
