// Cost of providing a configured TUN device, and of one request/reply exchange with another
// process, measured inside a private network namespace.
//
// Setup paths (each returns a device carrying the overlay address and route; its teardown,
// which waits for an RCU grace period in the kernel, stays outside the measured span):
//   floor        in-process createTunDevice + rtnetlink configuration and route;
//   ip pipeline  the same device configured by spawning `ip` three times.
// Round trips:
//   plain seqpacket round trip  a ~120-byte request and reply over a SOCK_SEQPACKET socketpair
//                               between two processes.
// Paths through the real helper register beside these (see registerSetupPath and
// registerRoundTrip). Every iteration is timed by hand; medians and p99 are printed at the end,
// with the ratio of each setup path to the floor.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <grp.h>
#include <net/if.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "helper-protocol/HelperClient.hpp"
#include "platform/ExtendedAttributes.hpp"
#include "platform/Rtnetlink.hpp"
#include "platform/ChildProcess.hpp"
#include "platform/TunDevice.hpp"
#include "platform/UniqueFd.hpp"

namespace {

using zendrova::TunDevice;
using zendrova::UniqueFd;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t overlayAddress = 0x0A070002;  // 10.7.0.2
constexpr std::uint32_t overlayNetwork = 0x0A070000;  // 10.7.0.0/24
constexpr std::uint32_t overlayMtu = 1400;
constexpr const char* ipTool = "/bin/ip";
constexpr const char* floorName = "floor";
constexpr const char* plainRoundTripName = "plain seqpacket round trip";

// Per-iteration latencies in milliseconds, by benchmark name.
using Samples = std::map<std::string, std::vector<double>>;

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

TunDevice newDevice() {
    std::optional<TunDevice> device = zendrova::createTunDevice();
    if (!device) {
        throw std::runtime_error("cannot create a TUN device");
    }
    return std::move(*device);
}

// A path that produces a configured device; the device is destroyed after the clock stops.
// `settle`, when given, runs before each measured span (waiting for the previous device to be gone).
void registerSetupPath(Samples& samples, const std::string& name, std::function<TunDevice()> setUp,
                       std::function<void()> settle = {}) {
    benchmark::RegisterBenchmark(name.c_str(), [&samples, name, setUp, settle](benchmark::State& state) {
        std::vector<double>& collected = samples[name];
        for (auto _ : state) {
            if (settle) {
                state.PauseTiming();
                settle();
                state.ResumeTiming();
            }
            const Clock::time_point start = Clock::now();
            TunDevice device = setUp();
            const double elapsed = millisecondsSince(start);
            state.SetIterationTime(elapsed / 1000.0);
            collected.push_back(elapsed);
            benchmark::DoNotOptimize(device.descriptor.get());
        }
        state.counters["median_ms"] = percentile(collected, 0.5);
        state.counters["p99_ms"] = percentile(collected, 0.99);
    })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
}

// A path that performs one exchange per call; prepare runs once per benchmark run and returns the
// exchange (which owns whatever connection or child process it needs).
void registerRoundTrip(Samples& samples, const std::string& name, std::function<std::function<void()>()> prepare) {
    benchmark::RegisterBenchmark(name.c_str(), [&samples, name, prepare](benchmark::State& state) {
        std::vector<double>& collected = samples[name];
        const std::function<void()> exchange = prepare();
        for (auto _ : state) {
            const Clock::time_point start = Clock::now();
            exchange();
            const double elapsed = millisecondsSince(start);
            state.SetIterationTime(elapsed / 1000.0);
            collected.push_back(elapsed);
        }
        state.counters["median_us"] = percentile(collected, 0.5) * 1000.0;
        state.counters["p99_us"] = percentile(collected, 0.99) * 1000.0;
    })->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20000);
}

TunDevice floorSetup() {
    zendrova::Rtnetlink netlink;
    TunDevice device = newDevice();
    netlink.configurePointToPoint(device.name, overlayAddress, overlayMtu);
    netlink.addRoute(overlayNetwork, 24, device.name);
    return device;
}

void runIp(const std::vector<std::string>& arguments) {
    if (!zendrova::ChildProcess::run({.executable = ipTool, .arguments = arguments}).exitedWith(0)) {
        throw std::runtime_error("ip failed");
    }
}

TunDevice ipPipelineSetup() {
    TunDevice device = newDevice();
    runIp({"addr", "add", "10.7.0.2", "peer", "10.7.0.2/32", "dev", device.name});
    runIp({"link", "set", "dev", device.name, "mtu", std::to_string(overlayMtu), "up"});
    runIp({"route", "add", "10.7.0.0/24", "dev", device.name, "proto", "static", "scope", "link"});
    return device;
}

constexpr std::size_t messageSize = 120;

// Two processes over a SOCK_SEQPACKET pair: the child answers every request with a reply of the
// same size until the pair closes.
class SeqpacketPeer {
public:
    SeqpacketPeer() {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
            throw std::runtime_error("socketpair failed");
        }
        local_.reset(ends[0]);
        UniqueFd remote(ends[1]);
        child_ = ::fork();
        if (child_ < 0) {
            throw std::runtime_error("fork failed");
        }
        if (child_ == 0) {
            local_.reset();
            std::array<char, 512> buffer{};
            for (;;) {
                const ssize_t received = ::recv(remote.get(), buffer.data(), buffer.size(), 0);
                if (received <= 0 || ::send(remote.get(), buffer.data(), messageSize, 0) < 0) {
                    ::_exit(0);
                }
            }
        }
    }
    ~SeqpacketPeer() {
        local_.reset();
        int status = 0;
        ::waitpid(child_, &status, 0);
    }
    SeqpacketPeer(const SeqpacketPeer&) = delete;
    SeqpacketPeer& operator=(const SeqpacketPeer&) = delete;

    void exchange() {
        request_.fill('r');
        if (::send(local_.get(), request_.data(), request_.size(), 0) != static_cast<ssize_t>(request_.size()) ||
            ::recv(local_.get(), reply_.data(), reply_.size(), 0) != static_cast<ssize_t>(messageSize)) {
            throw std::runtime_error("seqpacket exchange failed");
        }
    }

private:
    UniqueFd local_;
    pid_t child_ = -1;
    std::array<char, messageSize> request_{};
    std::array<char, 512> reply_{};
};

void printSummary(const Samples& samples) {
    // Setup paths compare with the floor, round trips with the plain seqpacket round trip.
    std::printf("\n%-36s %8s %12s %12s %10s\n", "path", "samples", "median ms", "p99 ms", "x baseline");
    const auto medianOf = [&](const std::string& name) {
        const auto found = samples.find(name);
        return found != samples.end() ? percentile(found->second, 0.5) : 0.0;
    };
    const double floorMedian = medianOf(floorName);
    const double plainMedian = medianOf(plainRoundTripName);
    for (const auto& [name, values] : samples) {
        const double median = percentile(values, 0.5);
        std::printf("%-36s %8zu %12.4f %12.4f", name.c_str(), values.size(), median, percentile(values, 0.99));
        const double baseline = name.find("round trip") == std::string::npos ? floorMedian : plainMedian;
        if (baseline > 0 && !values.empty()) {
            std::printf(" %10.2f", median / baseline);
        }
        std::printf("\n");
    }
}

// Moves the whole process into a fresh network namespace with lo up; nothing here touches the
// machine's own interfaces. Called before any thread exists, so the namespace holds for all.
bool enterPrivateNetworkNamespace() {
    if (::geteuid() != 0) {
        std::fprintf(stderr, "zendrova-bench-helper: must run as root (it creates TUN devices in a private network namespace)\n");
        return false;
    }
    if (::unshare(CLONE_NEWNET) != 0) {
        std::fprintf(stderr, "zendrova-bench-helper: cannot create a network namespace: %s\n", std::strerror(errno));
        return false;
    }
    zendrova::Rtnetlink().setLinkUp("lo");
    return true;
}


// ---- Paths through the real zendrova-helper ----
//
// The helper admits only an administrator running code stamped with the application identity of
// its own team. So the benchmark first re-executes itself from a stamped copy in a temporary
// directory, inside a private mount namespace where root is a member of the admin group (a bind-
// mounted group file; nothing on the machine changes), and starts a stamped copy of the helper.

constexpr const char* benchTeam = "BENCHTEAM1";
constexpr const char* workDirectoryVariable = "ZENDROVA_BENCH_HELPER_DIR";

namespace fs = std::filesystem;

void stamp(const fs::path& file, const std::string& identifier) {
    zendrova::writeExtendedAttribute(file, "security.zendrova.identifier", identifier);
    zendrova::writeExtendedAttribute(file, "security.zendrova.team", benchTeam);
}

// A copy of /etc/group in which root belongs to the admin group.
std::string groupWithRootAsAdmin() {
    std::ifstream in("/etc/group");
    std::ostringstream out;
    std::string line;
    std::string adminGid = "60900";
    std::string members;
    while (std::getline(in, line)) {
        if (line.starts_with("admin:")) {
            const auto third = line.find(':', line.find(':', 6) + 1);
            adminGid = line.substr(line.find(':', 6) + 1, third - line.find(':', 6) - 1);
            members = line.substr(third + 1);
            continue;
        }
        out << line << '\n';
    }
    out << "admin:x:" << adminGid << ':' << (members.empty() ? "root" : members + ",root") << '\n';
    return out.str();
}

// In the original process: stage the stamped copies and re-execute from them. Returns only on failure.
int reexecuteStamped(char** argv) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path helper = self.parent_path().parent_path() / "ZendrovaHelper" / "zendrova-helper";
    char pattern[] = "/tmp/zendrova-bench-helper.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("zendrova-bench-helper: mkdtemp");
        return 1;
    }
    const fs::path work = pattern;
    fs::permissions(work, fs::perms(0755));
    fs::copy_file(self, work / "zendrova-bench-helper");
    fs::copy_file(helper, work / "zendrova-helper");
    try {
        stamp(work / "zendrova-bench-helper", "com.zendrova.app");
        stamp(work / "zendrova-helper", "com.zendrova.helper");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zendrova-bench-helper: cannot stamp the copies in %s: %s\n", work.c_str(), error.what());
        fs::remove_all(work);
        return 1;
    }
    std::ofstream(work / "group") << groupWithRootAsAdmin();
    fs::permissions(work / "group", fs::perms(0644));
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount((work / "group").c_str(), "/etc/group", nullptr, MS_BIND, nullptr) != 0) {
        std::perror("zendrova-bench-helper: private mount namespace");
        fs::remove_all(work);
        return 1;
    }
    ::setenv(workDirectoryVariable, work.c_str(), 1);
    const std::string copy = (work / "zendrova-bench-helper").string();
    argv[0] = const_cast<char*>(copy.c_str());
    ::execv(copy.c_str(), argv);
    std::perror("zendrova-bench-helper: exec");
    fs::remove_all(work);
    return 1;
}

// The helper as a child process on a socket in the work directory.
class RunningHelper {
public:
    explicit RunningHelper(const fs::path& work) : socket_(work / "helper.sock") {
        const std::string executable = (work / "zendrova-helper").string();
        const std::string socketPath = socket_.string();
        const int log = ::open((work / "helper.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(log, STDERR_FILENO);
            ::execl(executable.c_str(), executable.c_str(), "--socket", socketPath.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(log);
        for (int attempt = 0; attempt < 500 && !fs::exists(socket_); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~RunningHelper() {
        try {
            zendrova::HelperClient client(socket_);
            const auto hello = client.send(zendrova::HelperRequest::hello());
            client.send(zendrova::HelperRequest::retireIfIdle(hello.reply.status->runtimeID));
        } catch (const std::exception&) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        std::printf("zendrova-helper retired with exit status %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    RunningHelper(const RunningHelper&) = delete;
    RunningHelper& operator=(const RunningHelper&) = delete;

    const fs::path& socket() const { return socket_; }

private:
    fs::path socket_;
    pid_t pid_ = -1;
};

void registerHelperPaths(Samples& samples, const RunningHelper& helper) {
    registerRoundTrip(samples, "hello round trip through the helper", [&helper] {
        auto client = std::make_shared<zendrova::HelperClient>(helper.socket());
        return [client] {
            if (!client->send(zendrova::HelperRequest::hello()).reply.succeeded()) {
                throw std::runtime_error("hello refused");
            }
        };
    });
    auto client = std::make_shared<zendrova::HelperClient>(helper.socket());
    auto lastName = std::make_shared<std::string>();
    registerSetupPath(
        samples, "openTun through the helper",
        [client, lastName] {
            auto exchange = client->send(zendrova::HelperRequest::openTun("10.7.0.2", "10.7.0.0/24", overlayMtu));
            if (!exchange.reply.succeeded() || !exchange.tunDescriptor) {
                throw std::runtime_error("openTun refused: " + exchange.reply.failureMessage().value_or(""));
            }
            *lastName = *exchange.reply.tunName;
            return TunDevice{std::move(exchange.tunDescriptor), *exchange.reply.tunName};
        },
        [lastName] {
            // The helper closes its own copy just after sending: the previous device is gone only
            // when both copies are.
            while (!lastName->empty() && ::if_nametoindex(lastName->c_str()) != 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
}

}  // namespace

int main(int argc, char** argv) {
    const char* work = std::getenv(workDirectoryVariable);
    if (work == nullptr && ::geteuid() == 0) {
        return reexecuteStamped(argv);
    }
    if (!enterPrivateNetworkNamespace()) {
        return 1;
    }
    std::unique_ptr<RunningHelper> helper;
    if (work != nullptr) {
        helper = std::make_unique<RunningHelper>(work);
    }
    Samples samples;
    registerSetupPath(samples, floorName, floorSetup);
    registerSetupPath(samples, "ip pipeline", ipPipelineSetup);
    registerRoundTrip(samples, plainRoundTripName, [] {
        auto peer = std::make_shared<SeqpacketPeer>();
        return [peer] { peer->exchange(); };
    });
    if (helper) {
        registerHelperPaths(samples, *helper);
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary(samples);
    helper.reset();
    if (work != nullptr) {
        fs::remove_all(work);
    }
    return 0;
}
