// zendrova-launcher on its whole road, each test in a private network namespace with the real
// helper: the device it gets, the daemon holding it as descriptor 0, health lines only on
// change, a clean stop on SIGTERM or SIGINT, and the refusals along the way, each one line with
// nothing left running.

#include "HelperHarness.hpp"
#include "zendrova/common/UTF8.hpp"
#include "zendrova/configuration/ConfigFile.hpp"
#include "zendrova/configuration/MeshPaths.hpp"
#include "support/NetworkNamespace.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>

namespace zendrova {
namespace {

namespace fs = std::filesystem;
using namespace test::fixture;
using namespace std::chrono_literals;
using test::HelperHarness;

constexpr const char* instance = "work";
constexpr const char* ip = "/bin/ip";

// One administrator's home with an instance "work" written by the write transaction, owned by
// that administrator, and the launcher's command line for it.
struct Road {
    HelperHarness& harness;
    fs::path home;
    fs::path launcher;

    static PeerSettings settings(std::uint16_t mtu) {
        PeerSettings settings{instance};
        settings.enableTUN = true;
        settings.overlayCIDR = "10.7.0.0/24";
        settings.mtu = mtu;
        settings.rendezvousEndpoints = {"zendrova://rendezvous.example.net"};
        return settings;
    }

    Road(HelperHarness& harness, const fs::path& homes, std::uint16_t mtu)
        : harness(harness),
          home(homes / "primary"),
          launcher(harness.stampedCopy(ZENDROVA_LAUNCHER)) {
        fs::permissions(homes, fs::perms(0755));
        fs::create_directories(home);
        const MeshPaths paths{home};
        ConfigFile{paths.configFile(), instance}.write(settings(mtu), std::string());
        giveHomeToItsOwner();
        // The launcher's capture files for the tool's output go here, where it may write.
        ::setenv("TMPDIR", home.c_str(), 1);
    }

    void giveHomeToItsOwner() const {
        for (const auto& entry : fs::recursive_directory_iterator(home)) {
            ::lchown(entry.path().c_str(), primaryAdmin, adminGid);
        }
        ::lchown(home.c_str(), primaryAdmin, adminGid);
    }

    std::vector<std::string> command() const {
        return {launcher.string(),
                "up",
                instance,
                "--home",
                home.string(),
                "--helper-socket",
                harness.socket().string(),
                "--tool",
                ZENDROVA_STANDIN_CLI};
    }
    fs::path controlSocket() const { return MeshPaths{home}.controlSocket(instance); }
};

void withRoad(std::uint16_t mtu, const std::function<void(Road&)>& body) {
    if (const auto reason = HelperHarness::unavailableReason()) {
        GTEST_SKIP() << *reason;
    }
    test::runInNetworkNamespace([&] {
        // Without IPv6 the kernel sends nothing of its own into the device: every packet the
        // daemon counts is one the test sent.
        if (const fs::path ipv6 = "/proc/sys/net/ipv6/conf/default/disable_ipv6";
            fs::exists(ipv6)) {
            test::writeFile(ipv6, "1");
        }
        test::TemporaryDirectory homes;
        HelperHarness harness(passwd(homes.path()), group(true));
        harness.start();
        Road road(harness, homes.path(), mtu);
        body(road);
    });
}

// The next line of the launcher's output, or nothing when none comes within `limit`.
std::optional<std::string> lineWithin(HelperHarness::Running& launcher,
                                      std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{launcher.out, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        char c = 0;
        if (::read(launcher.out, &c, 1) != 1) {
            return std::nullopt;
        }
        if (c == '\n') {
            return line;
        }
        line.push_back(c);
    }
}

std::string requireLine(HelperHarness::Running& launcher, std::chrono::milliseconds limit = 15s) {
    auto line = lineWithin(launcher, limit);
    if (!line) {
        ADD_FAILURE() << "the launcher printed no line within " << limit.count() << " ms";
        return {};
    }
    return *line;
}

// A daemon just started may not listen yet at the first poll.
std::string firstHealthy(HelperHarness::Running& launcher) {
    std::string line = requireLine(launcher);
    while (line == "unconfirmed: the last poll failed") {
        line = requireLine(launcher);
    }
    return line;
}

std::string captured(const std::string& text, const std::string& pattern) {
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : std::string();
}

bool processGone(pid_t pid) {
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

bool noUtunDevice() {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto names = test::interfaceNames();
        if (std::none_of(names.begin(), names.end(),
                         [](const auto& name) { return name.starts_with("utun"); })) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

void sendDatagrams(const char* address, int count) {
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(9);
    ::inet_pton(AF_INET, address, &target.sin_addr);
    for (int index = 0; index < count; ++index) {
        ::sendto(socket, "x", 1, 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
    }
    ::close(socket);
}

std::uint64_t packetsIn(const std::string& healthLine) {
    const auto count = captured(healthLine, R"((\d+) packets read from its device)");
    return count.empty() ? 0 : std::stoull(count);
}

// The launcher, sent `signal`, stops the daemon it started and ends with status 0, leaving
// neither the daemon nor the device behind.
void expectCleanStopOn(int signal, HelperHarness::Running& launcher, pid_t daemon) {
    ::kill(launcher.pid, signal);
    EXPECT_EQ(requireLine(launcher), "stopping the daemon");
    EXPECT_EQ(requireLine(launcher), "daemon stopped (status 0)");
    EXPECT_EQ(launcher.stop(0), 0);
    EXPECT_TRUE(processGone(daemon));
    EXPECT_TRUE(noUtunDevice());
}

TEST(LauncherEndToEndTest, StartsTheDaemonOnTheDeviceWatchesItAndStopsOnSigterm) {
    withRoad(1380, [](Road& road) {
        auto launcher = road.harness.spawnAs(primaryAdmin, adminGid, road.command());

        const std::string device = requireLine(launcher);
        const std::string name =
            captured(device, R"(^TUN device (utun\d+): 10\.7\.0\.2 in 10\.7\.0\.0/24, MTU 1380$)");
        ASSERT_FALSE(name.empty()) << device;
        const auto address = test::commandOutput({ip, "-o", "address", "show", "dev", name});
        EXPECT_NE(address.find("inet 10.7.0.2/32 "), std::string::npos) << address;
        EXPECT_NE(test::commandOutput({ip, "-o", "link", "show", "dev", name}).find("mtu 1380"),
                  std::string::npos);
        EXPECT_NE(test::commandOutput({ip, "route", "show", "dev", name}).find("10.7.0.0/24"),
                  std::string::npos);

        const std::string started = requireLine(launcher);
        const pid_t daemon =
            std::atoi(captured(started, R"(^daemon started \(process (\d+)\)$)").c_str());
        ASSERT_GT(daemon, 0) << started;
        const std::string first = firstHealthy(launcher);
        EXPECT_TRUE(first.starts_with(
            "healthy: stand-in daemon: 0 packets read from its device (peer standin-work), "
            "overlay 10.7.0.2, TUN on, not connected, 0 peers, up "))
            << first;
        // Once it answers, the daemon is running: the tool replaced itself with it.
        const fs::path process = "/proc/" + std::to_string(daemon);
        EXPECT_NE(test::readFile(process / "fdinfo" / "0").find("iff:\t" + name + "\n"),
                  std::string::npos)
            << "descriptor 0 of the daemon is not " << name;
        std::string arguments = test::readFile(process / "cmdline");
        std::replace(arguments.begin(), arguments.end(), '\0', ' ');
        const fs::path executable = fs::read_symlink(process / "exe");
        EXPECT_EQ(executable.filename(), "zendrova-standin-daemon");
        EXPECT_EQ(arguments, executable.string() + " --instance=work --tun-fd=0 ");
        EXPECT_TRUE(fs::exists(road.controlSocket()));

        // Polls every 2 s; only uptime moves, so nothing is published.
        EXPECT_EQ(lineWithin(launcher, 5s), std::nullopt);

        sendDatagrams("10.7.0.9", 3);
        std::uint64_t packets = 0;
        while (packets < 3) {
            const std::string line = requireLine(launcher, 10s);
            ASSERT_TRUE(line.starts_with("healthy: ")) << line;
            ASSERT_GT(packetsIn(line), packets) << "published without a change: " << line;
            packets = packetsIn(line);
        }
        EXPECT_EQ(lineWithin(launcher, 5s), std::nullopt);

        expectCleanStopOn(SIGTERM, launcher, daemon);
        EXPECT_FALSE(fs::exists(road.controlSocket()));
    });
}

TEST(LauncherEndToEndTest, SigintStopsTheDaemonToo) {
    withRoad(1400, [](Road& road) {
        auto launcher = road.harness.spawnAs(primaryAdmin, adminGid, road.command());
        requireLine(launcher);
        const pid_t daemon = std::atoi(captured(requireLine(launcher), R"(process (\d+))").c_str());
        EXPECT_TRUE(firstHealthy(launcher).starts_with("healthy: "));
        expectCleanStopOn(SIGINT, launcher, daemon);
    });
}

TEST(LauncherEndToEndTest, RestartsARunningDaemonThatHasNoDevice) {
    withRoad(1400, [](Road& road) {
        ::setenv("HOME", road.home.c_str(), 1);
        auto old = road.harness.spawnAs(primaryAdmin, adminGid,
                                          {ZENDROVA_STANDIN_DAEMON, "--instance=work"});
        for (int attempt = 0; attempt < 500 && !fs::exists(road.controlSocket()); ++attempt) {
            std::this_thread::sleep_for(10ms);
        }
        auto launcher = road.harness.spawnAs(primaryAdmin, adminGid, road.command());
        EXPECT_TRUE(requireLine(launcher).starts_with("TUN device utun"));
        EXPECT_EQ(requireLine(launcher), "restarting the daemon of instance 'work'");
        EXPECT_EQ(old.stop(0), 0) << "the old daemon did not end by its control request";
        EXPECT_TRUE(requireLine(launcher).starts_with("daemon started (process "));
        EXPECT_NE(firstHealthy(launcher).find(", TUN on, "), std::string::npos);
        EXPECT_EQ(launcher.stop(SIGTERM), 0);
        EXPECT_TRUE(noUtunDevice());
    });
}

// Asked to stop while it waits for an old daemon to go for a restart, the launcher ends the wait
// at once, starts nothing and ends with status 0.
TEST(LauncherEndToEndTest, SignalDuringARestartStopsWithoutStartingADaemon) {
    withRoad(1400, [](Road& road) {
        ::setenv("HOME", road.home.c_str(), 1);
        ::setenv("ZENDROVA_STANDIN_FAULT", "stubborn-daemon", 1);
        auto old = road.harness.spawnAs(primaryAdmin, adminGid,
                                          {ZENDROVA_STANDIN_DAEMON, "--instance=work"});
        ::unsetenv("ZENDROVA_STANDIN_FAULT");
        for (int attempt = 0; attempt < 500 && !fs::exists(road.controlSocket()); ++attempt) {
            std::this_thread::sleep_for(10ms);
        }
        auto launcher = road.harness.spawnAs(primaryAdmin, adminGid, road.command());
        EXPECT_TRUE(requireLine(launcher).starts_with("TUN device utun"));
        EXPECT_EQ(requireLine(launcher), "restarting the daemon of instance 'work'");
        const auto signalled = std::chrono::steady_clock::now();
        EXPECT_EQ(launcher.stop(SIGTERM), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, 4s);  // not the 5 s restart wait
        EXPECT_TRUE(noUtunDevice());
        EXPECT_EQ(old.stop(SIGTERM), 0) << "the old daemon went, or ended badly";
    });
}

struct Refusal {
    const char* name;
    const char* error;  // the launcher's one line, up to its end or to what the helper adds
    std::uint16_t mtu = 1400;
    const char* fault = nullptr;  // for the stand-ins
    bool instanceHeld = false;    // another process holds the instance lock
    bool unstamped = false;       // the launcher lacks the application's identity
    const char* output = "";      // a line the launcher prints on its way
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

class LauncherRefusalTest : public testing::TestWithParam<Refusal> {};

TEST_P(LauncherRefusalTest, EndsWithOneLineAndNothingRunning) {
    const Refusal refusal = GetParam();
    withRoad(refusal.mtu, [&](Road& road) {
        if (refusal.fault != nullptr) {
            ::setenv("ZENDROVA_STANDIN_FAULT", refusal.fault, 1);
        }
        auto command = road.command();
        if (refusal.unstamped) {
            command[0] = ZENDROVA_LAUNCHER;
        }
        const auto launch = [&] { return road.harness.runAs(primaryAdmin, adminGid, command); };
        const ConfigFile file{MeshPaths{road.home}.configFile(), instance};
        if (refusal.instanceHeld) {
            file.instanceOwnerIsBusy();  // creates the lock file, for the launcher to open too
            road.giveHomeToItsOwner();
        }
        const auto run = refusal.instanceHeld ? file.withInstanceLock(0, launch) : launch();
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_TRUE(run.err.starts_with(std::string("zendrova-launcher: ") + refusal.error))
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_LE(run.err.size(), 400u) << run.err;
        EXPECT_TRUE(utf8::isValid(run.err)) << run.err;
        EXPECT_NE(run.out.find(refusal.output), std::string::npos) << run.out;
        if (const auto daemon =
                std::atoi(captured(run.out, R"(daemon started \(process (\d+)\))").c_str())) {
            EXPECT_TRUE(processGone(daemon));
        }
        EXPECT_TRUE(noUtunDevice());
        EXPECT_FALSE(fs::exists(road.controlSocket()));
    });
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, LauncherRefusalTest,
    testing::Values(
        Refusal{.name = "HelperRefusesTheMtu",
                .error = "the helper refused the TUN device: ",
                .mtu = 100},
        Refusal{.name = "HelperRefusesAnUnstampedLauncher",
                .error = "the helper refused the connection: this program (",
                .unstamped = true},
        Refusal{.name = "ToolPrintsNothingUsable",
                .error = "the tool printed no usable TUN parameters for instance 'work'\n",
                .fault = "unusable-tun-params"},
        // Its blank first line is passed over, and its long one is cut between characters.
        Refusal{.name = "ToolFailsAtLength",
                .error = "the tool gave no TUN parameters: error: \u00e9\u00e9",
                .fault = "failing-tun-params"},
        Refusal{.name = "AnotherProcessHoldsTheInstance",
                .error = "another process holds instance 'work'\n",
                .instanceHeld = true},
        Refusal{.name = "DaemonExitsAtOnce",
                .error = "the daemon of instance 'work' exited with status 3: error: the stand-in "
                         "daemon was told to fail\n",
                .fault = "failing-daemon"},
        Refusal{.name = "DaemonNeverAnswers",
                .error = "the daemon of instance 'work' never answered: ",
                .fault = "silent-daemon",
                // It ignores its control request; the tool's stop ends it with SIGTERM.
                .output = "stopping the daemon\ndaemon stopped (status 0)\n"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zendrova
