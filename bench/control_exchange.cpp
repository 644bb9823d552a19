// One-shot control exchanges (connect, handshake, request, reply, close) against the stand-in
// daemon, beside the same conversation written with bare system calls and no decoding.

#include "BenchRatio.hpp"
#include "zendrova/control/ControlClient.hpp"
#include "fixtures/StandInDaemon.hpp"
#include "support/TestSupport.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

namespace {

using zendrova::test::DaemonScript;

// Like the daemon's scripted answer, this string is shared by both benchmarks, so they receive the
// same status reply.
const std::string statusReply =
    R"({"kind":"status","peer_id":"P","display_name":"Mac","rendezvous":"rv:443","rendezvous_endpoints":["a"],)"
    R"("connected":true,"uptime_ms":1,"link_mode":"auto","privileged":false,"tun":true,"shell":false,)"
    R"("files":false,"nfs":false,"web_services":[]})";

// Member order matters: the socket path is made from the directory, so the directory must be
// constructed first. Destruction runs in reverse, so the daemon goes before the directory that
// holds its socket.
struct Daemon {
    zendrova::test::TemporaryDirectory directory;
    zendrova::test::StandInDaemon daemon{directory.path() / "control.sock", DaemonScript().handshake().reply(statusReply)};
};

// The daemon is created on the first call, after statusReply has been initialized, and both
// benchmarks then talk to the same one.
Daemon& sharedDaemon() {
    static Daemon daemon;
    return daemon;
}

// The same conversation without the library: one read per reply, nothing decoded.
void bareRoundTrip(const std::string& path) {
    // A new socket per call keeps connect and close inside the measured cost, as in the one-shot
    // exchange.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        char buffer[4096];
        // Each request ends in a newline. The hello reply is read before the status request is
        // sent, so the conversation keeps two separate round trips.
        const std::string hello = "{\"method\":\"hello\"}\n", status = "{\"method\":\"status\"}\n";
        (void)!::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
        (void)!::read(fd, buffer, sizeof buffer);
        (void)!::send(fd, status.data(), status.size(), MSG_NOSIGNAL);
        (void)!::read(fd, buffer, sizeof buffer);
    }
    ::close(fd);
}

void ExchangeStatus(benchmark::State& state) {
    // Fetching the path before the loop keeps the daemon's start out of the timing.
    const std::string path = sharedDaemon().daemon.socketPath().string();
    for (auto _ : state) {
        benchmark::DoNotOptimize(zendrova::ControlClient::exchange(path, std::chrono::seconds(2), zendrova::ControlRequest::Status{}));
    }
}

void BareRoundTrip(benchmark::State& state) {
    const std::string path = sharedDaemon().daemon.socketPath().string();
    for (auto _ : state) {
        bareRoundTrip(path);
    }
}

// Wall-clock time includes waiting for the daemon, which this thread's CPU time would leave out.
// It also adds the /real_time suffix that main uses in its lookups.
BENCHMARK(ExchangeStatus)->UseRealTime();
BENCHMARK(BareRoundTrip)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return zendrova::bench::runWithRatios(argc, argv, [](const zendrova::bench::RatioReporter& reporter) {
        reporter.printTimeRatio("ExchangeStatus/real_time", "BareRoundTrip/real_time", "report only");
    });
}
