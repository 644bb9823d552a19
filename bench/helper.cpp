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
// Paths through the real helper run beside these: "openTun" among the setup paths, "hello" among
// the round trips. The paths of a group alternate in blocks of consecutive samples, each timed by
// hand; medians and p99 are printed at the end, with the ratio of each path to its group's baseline.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <grp.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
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

#include "zendrova/helper-protocol/HelperClient.hpp"
#include "zendrova/platform/ExtendedAttributes.hpp"
#include "zendrova/platform/Rtnetlink.hpp"
#include "zendrova/platform/ChildProcess.hpp"
#include "zendrova/platform/TunDevice.hpp"
#include "zendrova/platform/UniqueFd.hpp"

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
    auto device = zendrova::createTunDevice();
    if (!device) {
        throw std::runtime_error("cannot create a TUN device");
    }
    return std::move(*device);
}

// A path that produces a configured device; the device is destroyed after the clock stops.
// `awaitTeardown`, when given, runs after that, until the device is really gone, so that the next
// path neither meets its address and route nor queues behind its teardown.
struct SetupPath {
    std::string name;
    std::function<TunDevice()> setUp;
    std::function<void()> awaitTeardown;
};

// A path that performs one exchange per call; `prepare` runs once per benchmark run and returns the
// exchange (which owns whatever connection or child process it needs).
struct RoundTripPath {
    std::string name;
    std::function<std::function<void()>()> prepare;
};

// Each iteration runs every path for one block of consecutive samples, in turn. Alternating
// blocks lets a machine whose speed drifts during the run (other tenants, frequency changes) weigh
// on each path and its baseline alike, while a block keeps each path as warm as its own repeated
// use would, instead of charging one path for the caches another has just evicted.
template <typename Measure>
void registerInterleaved(Samples& samples, const std::string& title, std::vector<std::string> names,
                         int samplesPerPath, int block, benchmark::TimeUnit unit, Measure measure) {
    benchmark::RegisterBenchmark(title.c_str(), [&samples, names, measure, unit, block](benchmark::State& state) {
        auto prepared = measure();
        const double scale = unit == benchmark::kMicrosecond ? 1000.0 : 1.0;
        for (auto _ : state) {
            double total = 0;
            for (std::size_t index = 0; index < names.size(); ++index) {
                for (int repeat = 0; repeat < block; ++repeat) {
                    const double elapsed = prepared(index);
                    samples[names[index]].push_back(elapsed);
                    total += elapsed;
                }
            }
            state.SetIterationTime(total / 1000.0);
        }
        for (const auto& name : names) {
            state.counters[name + " median"] = percentile(samples[name], 0.5) * scale;
        }
    })->UseManualTime()->Unit(unit)->Iterations(samplesPerPath / block);
}

template <typename Path>
std::vector<std::string> namesOf(const std::vector<Path>& paths) {
    std::vector<std::string> names;
    for (const auto& path : paths) {
        names.push_back(path.name);
    }
    return names;
}

void registerSetupPaths(Samples& samples, std::vector<SetupPath> paths) {
    registerInterleaved(samples, "TUN setup", namesOf(paths), 200, 10, benchmark::kMillisecond, [paths] {
        return [paths](std::size_t index) {
            const SetupPath& path = paths[index];
            double elapsed = 0;
            {
                const Clock::time_point start = Clock::now();
                const TunDevice device = path.setUp();
                elapsed = millisecondsSince(start);
                benchmark::DoNotOptimize(device.descriptor.get());
            }
            if (path.awaitTeardown) {
                path.awaitTeardown();
            }
            return elapsed;
        };
    });
}

void registerRoundTrips(Samples& samples, const std::vector<RoundTripPath>& paths) {
    registerInterleaved(samples, "round trips", namesOf(paths), 20000, 100, benchmark::kMicrosecond, [paths] {
        std::vector<std::function<void()>> exchanges;
        for (const auto& path : paths) {
            exchanges.push_back(path.prepare());
        }
        return [exchanges](std::size_t index) {
            const Clock::time_point start = Clock::now();
            exchanges[index]();
            return millisecondsSince(start);
        };
    });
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
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a benchmark that crashed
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

RoundTripPath helperHelloPath(const RunningHelper& helper) {
    return {"hello round trip through the helper", [&helper]() -> std::function<void()> {
                auto client = std::make_shared<zendrova::HelperClient>(helper.socket());
                return [client] {
                    if (!client->send(zendrova::HelperRequest::hello()).reply.succeeded()) {
                        throw std::runtime_error("hello refused");
                    }
                };
            }};
}

SetupPath helperOpenTunPath(const RunningHelper& helper) {
    auto client = std::make_shared<zendrova::HelperClient>(helper.socket());
    auto lastName = std::make_shared<std::string>();
    return {"openTun through the helper",
            [client, lastName] {
                auto exchange =
                    client->send(zendrova::HelperRequest::openTun("10.7.0.2", "10.7.0.0/24", overlayMtu));
                if (!exchange.reply.succeeded() || !exchange.tunDescriptor) {
                    throw std::runtime_error("openTun refused: " + exchange.reply.failureMessage().value_or(""));
                }
                *lastName = *exchange.reply.tunName;
                return TunDevice{std::move(exchange.tunDescriptor), *exchange.reply.tunName};
            },
            [client, lastName] {
                // The helper closes its own copy just after sending, and whichever copy closes last
                // waits out the kernel's teardown. The name disappears early in that teardown; a
                // "hello" on the same connection is answered only once the thread serving it has
                // finished closing.
                while (!lastName->empty() && ::if_nametoindex(lastName->c_str()) != 0) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                (void)client->send(zendrova::HelperRequest::hello());
            }};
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
    std::vector<SetupPath> setupPaths{{floorName, floorSetup, {}}, {"ip pipeline", ipPipelineSetup, {}}};
    std::vector<RoundTripPath> roundTrips{{plainRoundTripName, []() -> std::function<void()> {
                                               auto peer = std::make_shared<SeqpacketPeer>();
                                               return [peer] { peer->exchange(); };
                                           }}};
    if (helper) {
        setupPaths.push_back(helperOpenTunPath(*helper));
        roundTrips.push_back(helperHelloPath(*helper));
    }
    registerSetupPaths(samples, std::move(setupPaths));
    registerRoundTrips(samples, roundTrips);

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
