// The stand-in tool's own checks of what it is given, and the stand-in mesh daemon against
// control socket clients that misbehave: none of them may keep it from ending on SIGTERM.

#include "zendrova/configuration/ConfigFile.hpp"
#include "zendrova/configuration/MeshPaths.hpp"
#include "zendrova/control/ControlSocket.hpp"
#include "zendrova/platform/ChildProcess.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace zendrova {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* daemonInstance = "work";
const std::string statusRequest = R"({"method":"status"})"
                                  "\n";

// The exit status of `pid` once it ends within `limit`; otherwise it is killed and nothing is
// returned.
std::optional<int> exitWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto status = test::exitStatusWithin(pid, limit);
    if (!status) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return status;
}

// A stand-in daemon for instance "work" of a fresh home, listening once constructed.
struct RunningDaemon {
    test::TemporaryDirectory home;
    fs::path socket = MeshPaths{home.path()}.controlSocket(daemonInstance);
    pid_t pid = -1;

    RunningDaemon() {
        PeerSettings settings{daemonInstance};
        settings.overlayCIDR = "10.7.0.0/24";
        settings.rendezvousEndpoints = {"zendrova://rendezvous.example.net"};
        ConfigFile{MeshPaths{home.path()}.configFile(), daemonInstance}.write(settings, std::string());
        pid = ::fork();
        if (pid == 0) {
            ::setenv("HOME", home.path().c_str(), 1);
            ::execl(ZENDROVA_STANDIN_DAEMON, ZENDROVA_STANDIN_DAEMON, "--instance=work", nullptr);
            ::_exit(127);
        }
        for (int attempt = 0; attempt < 500 && !fs::exists(socket); ++attempt) {
            std::this_thread::sleep_for(10ms);
        }
    }
    ~RunningDaemon() {
        if (pid > 0) {
            exitWithin(pid, 0ms);
        }
    }

    // Sends SIGTERM and says how the daemon ended, if it did within a few seconds.
    std::optional<int> terminate() {
        ::kill(pid, SIGTERM);
        const auto status = exitWithin(pid, 8s);
        pid = -1;
        return status;
    }
};

struct Client {
    const char* name;
    // Works the connection until `done` is set (or the daemon hangs up).
    std::function<void(int connection, const std::atomic<bool>& done)> behave;
};

void PrintTo(const Client& client, std::ostream* out) {
    *out << client.name;
}

class StandInDaemonClientTest : public testing::TestWithParam<Client> {};

TEST_P(StandInDaemonClientTest, DoesNotKeepTheDaemonFromEndingOnSigterm) {
    RunningDaemon daemon;
    ASSERT_TRUE(fs::exists(daemon.socket));
    const UniqueFd connection = ControlSocket::connect(daemon.socket.string(), 2.0);
    std::atomic<bool> done = false;
    std::thread client([&] { GetParam().behave(connection.get(), done); });
    std::this_thread::sleep_for(500ms);  // the daemon is busy with the client by now
    const auto status = daemon.terminate();
    done = true;
    client.join();
    EXPECT_EQ(status, std::optional<int>(0));
    EXPECT_FALSE(fs::exists(daemon.socket));
}

INSTANTIATE_TEST_SUITE_P(
    Clients, StandInDaemonClientTest,
    testing::Values(
        // Asks without ever reading: the replies fill the socket and the daemon's writes stall.
        Client{"NeverReadsItsReplies",
               [](int connection, const std::atomic<bool>&) {
                   while (::send(connection, statusRequest.data(), statusRequest.size(),
                                 MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
                   }
               }},
        // Asks and reads, over and over, never idle long enough for a receive time-out.
        Client{"AsksWithoutPause",
               [](int connection, const std::atomic<bool>& done) {
                   char reply[4096];
                   while (!done &&
                          ::send(connection, statusRequest.data(), statusRequest.size(),
                                 MSG_NOSIGNAL) > 0 &&
                          ::recv(connection, reply, sizeof reply, 0) > 0) {
                       std::this_thread::sleep_for(50ms);
                   }
               }}),
    [](const testing::TestParamInfo<Client>& info) { return std::string(info.param.name); });

struct MtuCase {
    const char* text;
    std::optional<std::uint16_t> written;  // nothing: refused, no block written
};

void PrintTo(const MtuCase& mtu, std::ostream* out) {
    *out << "--mtu=" << mtu.text;
}

class StandInCreateTest : public testing::TestWithParam<MtuCase> {};

TEST_P(StandInCreateTest, WritesTheMtuGivenOrRefusesIt) {
    test::TemporaryDirectory home;
    auto environment = ChildProcess::currentEnvironment();
    environment["HOME"] = home.path().string();
    const auto result = ChildProcess::run(
        {.executable = ZENDROVA_STANDIN_CLI,
         .arguments = {"mesh", "create", "--instance=work", "--mesh-name=work",
                       "--rendezvous=zendrova://rendezvous.example.net",
                       "--overlay-cidr=10.7.0.0/24", std::string("--mtu=") + GetParam().text},
         .environment = environment,
         .captureStandardError = true});
    const auto block =
        ConfigFile{MeshPaths{home.path()}.configFile(), daemonInstance}.readBlock(PeerSettings(daemonInstance));
    if (GetParam().written) {
        EXPECT_TRUE(result.exitedWith(0)) << result.standardError;
        ASSERT_TRUE(block);
        EXPECT_EQ(block->settings.mtu, *GetParam().written);
    } else {
        EXPECT_TRUE(result.exitedWith(1));
        EXPECT_TRUE(result.standardError.starts_with("error: ")) << result.standardError;
        EXPECT_FALSE(block);
    }
}

INSTANTIATE_TEST_SUITE_P(Mtus, StandInCreateTest,
                         testing::Values(MtuCase{"1380", 1380}, MtuCase{"65535", 65535},
                                         MtuCase{"65536", std::nullopt},
                                         MtuCase{"70000", std::nullopt},
                                         MtuCase{"-1", std::nullopt}, MtuCase{"13x", std::nullopt},
                                         MtuCase{"", std::nullopt}));

}  // namespace
}  // namespace zendrova
