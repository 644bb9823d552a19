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
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Rtnetlink.hpp"
#include "platform/SpawnProcess.hpp"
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
void registerSetupPath(Samples& samples, const std::string& name, std::function<TunDevice()> setUp) {
    benchmark::RegisterBenchmark(name.c_str(), [&samples, name, setUp](benchmark::State& state) {
        std::vector<double>& collected = samples[name];
        for (auto _ : state) {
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
    if (zendrova::runProcess(ipTool, arguments, zendrova::ChildOutput::discard) != 0) {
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
    std::printf("\n%-32s %8s %12s %12s %10s\n", "path", "samples", "median ms", "p99 ms", "x floor");
    const auto floor = samples.find(floorName);
    const double floorMedian = floor != samples.end() ? percentile(floor->second, 0.5) : 0;
    for (const auto& [name, values] : samples) {
        const double median = percentile(values, 0.5);
        std::printf("%-32s %8zu %12.4f %12.4f", name.c_str(), values.size(), median, percentile(values, 0.99));
        if (floorMedian > 0 && values.size() > 0 && name.find("round trip") == std::string::npos) {
            std::printf(" %10.2f", median / floorMedian);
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

}  // namespace

int main(int argc, char** argv) {
    if (!enterPrivateNetworkNamespace()) {
        return 1;
    }
    Samples samples;
    registerSetupPath(samples, floorName, floorSetup);
    registerSetupPath(samples, "ip pipeline", ipPipelineSetup);
    registerRoundTrip(samples, "plain seqpacket round trip", [] {
        auto peer = std::make_shared<SeqpacketPeer>();
        return [peer] { peer->exchange(); };
    });

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary(samples);
    return 0;
}
