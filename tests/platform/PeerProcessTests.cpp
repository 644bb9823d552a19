#include "zendrova/platform/PeerProcess.hpp"
#include "zendrova/platform/SeqpacketSocket.hpp"
#include "support/ProcessOnPid.hpp"
#include "support/TestSupport.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

namespace zendrova {
namespace {

using namespace std::chrono_literals;

ino_t inodeOf(const char* path) {
    struct stat status {};
    EXPECT_EQ(::stat(path, &status), 0) << path;
    return status.st_ino;
}

// A child process that connects to `path`, waits for a byte on `go`, then replaces its program
// with sleep while keeping the connection.
pid_t connectThenExecSleep(const std::filesystem::path& path, int go) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int socket = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);  // inherited across the exec
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        char byte = 0;
        if (socket < 0 || ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::read(go, &byte, 1) != 1) {
            ::_exit(1);
        }
        ::execl("/bin/sleep", "sleep", "30", nullptr);
        ::_exit(127);
    }
    return child;
}

TEST(PeerProcessTest, FollowsThePeersExecutableUntilThePeerIsGone) {
    const test::TemporaryDirectory directory;
    const auto path = directory.path() / "peer.sock";
    const UniqueFd listener = Seqpacket::listen(path, 0600);
    int goEnds[2];
    ASSERT_EQ(::pipe(goEnds), 0);
    UniqueFd goRead(goEnds[0]), goWrite(goEnds[1]);
    const pid_t child = connectThenExecSleep(path, goRead.get());
    ASSERT_GT(child, 0);
    goRead.reset();

    auto accepted = Seqpacket::accept(listener.get());
    ASSERT_TRUE(accepted) << std::strerror(accepted.error());
    const UniqueFd connection = std::move(*accepted);
    const auto peer = PeerProcess::of(connection.get());
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->pid, child);
    EXPECT_EQ(peer->uid, ::getuid());
    EXPECT_TRUE(peer->isAlive());

    // Before the exec the peer runs this test program.
    ASSERT_TRUE(peer->executableStatus());
    EXPECT_EQ(peer->executableStatus()->st_ino, inodeOf("/proc/self/exe"));

    // After it, every check sees the new program: identity is never cached by pid or connection.
    ASSERT_EQ(::write(goWrite.get(), "g", 1), 1);
    const ino_t sleepInode = inodeOf("/bin/sleep");
    for (auto deadline = std::chrono::steady_clock::now() + 5s;
         std::chrono::steady_clock::now() < deadline &&
         (!peer->executableStatus() || peer->executableStatus()->st_ino != sleepInode);) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(peer->executableStatus());
    EXPECT_EQ(peer->executableStatus()->st_ino, sleepInode);
    {
        const UniqueFd executable = peer->openExecutable();
        ASSERT_TRUE(executable);
        struct stat status {};
        ASSERT_EQ(::fstat(executable.get(), &status), 0);
        EXPECT_EQ(status.st_ino, sleepInode);
    }

    // Once the process has ended, nothing is reported for it, even though its pid may be reused.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(peer->isAlive());
    EXPECT_FALSE(peer->executableStatus());
    EXPECT_FALSE(peer->openExecutable());
}


void killAndReap(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// The connecting process and what becomes of its pid by the time the server pins its peer. The
// connection is made on a socket this test holds a copy of, so it stays open in every case: only
// the process on the pid changes.
enum class Afterwards { stillRunning, exitedPidFree, exitedPidTakenOver };

struct StagedConnection {
    UniqueFd accepted;
    pid_t connector = -1;
    pid_t occupant = -1;
    UniqueFd client;
    UniqueFd release;

    ~StagedConnection() {
        release.reset();
        for (const pid_t pid : {connector, occupant}) {
            if (pid > 0) {
                killAndReap(pid);
            }
        }
    }
};

void stage(StagedConnection& staged, const std::filesystem::path& path, Afterwards afterwards) {
    const UniqueFd listener = Seqpacket::listen(path, 0600);
    staged.client.reset(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd wait(ends[0]);
    staged.release.reset(ends[1]);
    const pid_t child = ::fork();
    if (child == 0) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        if (::connect(staged.client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::_exit(1);
        }
        if (afterwards == Afterwards::stillRunning) {
            staged.release.reset();
            char byte;
            (void)::read(wait.get(), &byte, 1);
        }
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    wait.reset();
    staged.connector = child;
    if (afterwards != Afterwards::stillRunning) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_EQ(status, 0);
        staged.connector = -1;
        if (afterwards == Afterwards::exitedPidTakenOver) {
            staged.occupant = test::startOnPid(child, {"/bin/sleep", "60"});
            ASSERT_EQ(staged.occupant, child) << std::strerror(errno);
        }
    }
    auto accepted = Seqpacket::accept(listener.get());
    ASSERT_TRUE(accepted) << std::strerror(accepted.error());
    staged.accepted = std::move(*accepted);
}

// Whichever way the kernel lets the peer be pinned, the pid from the credentials only counts while
// the process that connected is on it: a process that took the pid over later, even one forked
// from a process that held the connection, is nobody's peer.
TEST(PeerProcessTest, OnlyTheProcessThatConnectedIsPinnedNeverOneOnItsRecycledPid) {
    if (!test::runningAsRoot()) {
        GTEST_SKIP() << "placing a process on a chosen pid (clone3 with set_tid) needs root";
    }
    struct Way {
        const char* name;
        SystemResult<PeerProcess> (*pin)(int);
    };
    struct Case {
        const char* what;
        Afterwards afterwards;
        bool pinned;
    };
    for (const auto& [name, pin] : {Way{"peer pidfd, or connection holder on older kernels", PeerProcess::of},
                                    Way{"connection holder", PeerProcess::ofConnectionHolder}}) {
        for (const auto& [what, afterwards, pinned] :
             {Case{"still running", Afterwards::stillRunning, true},
              Case{"exited, pid free", Afterwards::exitedPidFree, false},
              Case{"exited, pid taken over", Afterwards::exitedPidTakenOver, false}}) {
            SCOPED_TRACE(std::string(name) + ": " + what);
            const test::TemporaryDirectory directory;
            StagedConnection staged;
            stage(staged, directory.path() / "peer.sock", afterwards);
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
            const pid_t connector = staged.connector > 0 ? staged.connector : staged.occupant;
            const auto peer = pin(staged.accepted.get());
            EXPECT_EQ(peer.succeeded(), pinned);
            if (!pinned) {
                // Gone, or another process on its pid: said as such, not as a failed call.
                EXPECT_TRUE(peer.error() == ESRCH || peer.error() == ENOTCONN) << std::strerror(peer.error());
            }
            if (peer) {
                EXPECT_EQ(peer->pid, connector);
                EXPECT_TRUE(peer->isAlive());
            }
        }
    }
}

// The connection holder is found among many descriptors, wherever the connection sits, and once
// the other end is closed everywhere nobody holds it.
TEST(PeerProcessTest, TheConnectionHolderIsFoundAmongItsDescriptorsAndOnlyThere) {
    auto [near, far] = Seqpacket::pair();
    auto [otherNear, otherFar] = Seqpacket::pair();
    std::vector<UniqueFd> filler;
    for (int i = 0; i < 300; ++i) {
        filler.emplace_back(::dup(otherNear.get()));
    }
    UniqueFd high(::fcntl(far.get(), F_DUPFD_CLOEXEC, 4000));
    ASSERT_TRUE(high);
    far.reset();
    const auto peer = PeerProcess::ofConnectionHolder(near.get());
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->pid, ::getpid());
    struct stat status {};
    ASSERT_EQ(::fstat(high.get(), &status), 0);
    EXPECT_TRUE(peer->holdsSocket(status.st_ino));
    ASSERT_EQ(::fstat(near.get(), &status), 0);
    EXPECT_TRUE(peer->holdsSocket(status.st_ino));
    // A process with more descriptors than are searched is not searched at all.
    const pid_t crowded = ::fork();
    if (crowded == 0) {
        struct rlimit limit {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        for (std::size_t i = filler.size(); i <= PeerProcess::maximumDescriptorsSearched; ++i) {
            if (::dup(otherNear.get()) < 0) {
                ::_exit(2);  // too low a hard limit to crowd the table
            }
        }
        // Its own connection, so that its own crowded table is the one searched.
        const auto [ownNear, ownFar] = Seqpacket::pair();
        ::_exit(PeerProcess::ofConnectionHolder(ownNear.get()).error() == E2BIG ? 0 : 1);
    }
    int exit = 0;
    ASSERT_EQ(::waitpid(crowded, &exit, 0), crowded);
    EXPECT_EQ(WEXITSTATUS(exit), 0);
    // Once its last copy is closed, the other end is nowhere.
    high.reset();
    const auto nobody = PeerProcess::ofConnectionHolder(near.get());
    EXPECT_EQ(nobody.error(), ENOTCONN) << std::strerror(nobody.error());
}

// Every supported kernel gives one way or the other; a run under an older kernel's profile says
// which it expects (ZENDROVA_EXPECT_PEER_PINNING), so that a profile that did not take effect is
// noticed.
TEST(PeerPinningTest, TheKernelGivesAWayToPinPeers) {
    const auto pinning = PeerPinning::probe();
    EXPECT_NE(pinning.way, PeerPinning::Way::none) << pinning.unavailability();
    if (const char* expected = std::getenv("ZENDROVA_EXPECT_PEER_PINNING")) {
        EXPECT_EQ(pinning.way == PeerPinning::Way::peerPidfd ? "peerPidfd" : "connectionHolder", std::string(expected));
    }
}

}  // namespace
}  // namespace zendrova
