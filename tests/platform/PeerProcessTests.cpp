#include "platform/PeerProcess.hpp"
#include "platform/SeqpacketSocket.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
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

    const UniqueFd connection = Seqpacket::accept(listener.get());
    ASSERT_TRUE(connection);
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

}  // namespace
}  // namespace zendrova
