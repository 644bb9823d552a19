// zendrova-launcher: starts one peer instance's mesh daemon with its TUN device, the way the
// application does, and watches it until interrupted.
//
//   zendrova-launcher up INSTANCE [--home DIR] [--helper-socket PATH] [--tool PATH] [--json]
//
//   1. read the instance's block of config.toml; TUN enabled means the daemon needs a device;
//   2. ask the command-line tool for the instance's TUN parameters;
//   3. ask the privileged helper to open a TUN device with them;
//   4. probe the instance's control socket and decide: launch (the tool starts the daemon with
//      the device as its descriptor 0), reuse a running daemon, restart one, or stop here;
//   5. poll the daemon, printing each health worth publishing as one line (JSON with --json);
//   6. on SIGINT or SIGTERM stop the daemon it started, and exit 0.
//
// Every failure is one line on standard error and exit status 1; a daemon this launcher
// started is stopped before it exits. A daemon it reused is left running: it is not ours.

#include "zendrova/control/ControlJson.hpp"
#include "zendrova/common/TextTrim.hpp"
#include "zendrova/common/UTF8.hpp"
#include "zendrova/configuration/ConfigFile.hpp"
#include "zendrova/configuration/MeshPaths.hpp"
#include "zendrova/control/ControlClient.hpp"
#include "zendrova/control/DaemonLaunchPlan.hpp"
#include "zendrova/control/DaemonLog.hpp"
#include "zendrova/control/DaemonSpec.hpp"
#include "zendrova/control/MeshPoller.hpp"
#include "zendrova/control/PollCadence.hpp"
#include "zendrova/control/PollDelay.hpp"
#include "zendrova/control/PollPublication.hpp"
#include "zendrova/control/TunParams.hpp"
#include "zendrova/helper-protocol/HelperClient.hpp"
#include "zendrova/helper-protocol/HelperRefusal.hpp"
#include "zendrova/lifecycle/CLIResolver.hpp"
#include "zendrova/platform/ChildProcess.hpp"
#include "zendrova/platform/RunningChild.hpp"
#include "zendrova/platform/StandardDescriptors.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <CLI/CLI.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <asio/this_coro.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zendrova {
namespace {

constexpr std::chrono::milliseconds controlTimeout = std::chrono::seconds(2);  // each exchange with the daemon
constexpr std::int64_t failureThreshold = 3;  // failed polls in a row before "failing"
constexpr auto stopGrace = std::chrono::seconds(5);
constexpr auto restartPollInterval = std::chrono::milliseconds(50);

// One line for the user; the launcher ends with it.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    std::string instance;
    std::filesystem::path home;
    std::string helperSocket{HelperClient::defaultSocketPath};
    std::filesystem::path tool;
    bool json = false;

    MeshPaths paths() const { return MeshPaths{home}; }
    ConfigFile configFile() const { return ConfigFile{paths().configFile(), instance}; }
    std::filesystem::path daemonLog() const { return paths().peerDir(instance) / "daemon.log"; }
    // Informational lines; with --json, standard output carries only the health records.
    std::ostream& info() const { return json ? std::cerr : std::cout; }
};

// Children run with the launcher's environment and HOME set to the home in use.
EnvironmentMap childEnvironment(const Options& options) {
    auto environment = ChildProcess::currentEnvironment();
    environment["HOME"] = options.home.string();
    return environment;
}

ChildProcess::Result runTool(const Options& options, const DaemonSpec::Arguments& arguments) {
    ChildProcess::Request request{options.tool, arguments, childEnvironment(options)};
    request.captureStandardError = true;
    try {
        return ChildProcess::run(request);
    } catch (const std::system_error& error) {
        throw Failure("cannot run the tool " + options.tool.string() + ": " +
                      error.code().message());
    }
}

// One line of a child's output for a message: the first (or last) one that says something, cut
// on a character boundary to at most 300 bytes, as valid UTF-8.
std::string oneLine(std::string_view text, bool last = false) {
    constexpr std::size_t limit = 300;
    std::string_view chosen;
    while (!text.empty()) {
        const auto end = std::min(text.find('\n'), text.size());
        const auto line = text::trimWhitespace(text.substr(0, end));
        if (!line.empty() && (last || chosen.empty())) {
            chosen = line;
        }
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    if (chosen.empty()) {
        return "no error output";
    }
    std::size_t kept = 0;
    utf8::forEachScalar(chosen, [&](auto, std::size_t, std::size_t end) {
        if (end > limit) {
            return false;
        }
        kept = end;
        return true;
    });
    return utf8::repaired(chosen.substr(0, kept));
}

// Step 1.
PeerSettings readSettings(const Options& options) {
    const ConfigFile file = options.configFile();
    auto block = file.readBlock(PeerSettings(options.instance));
    if (!block) {
        throw Failure("no [[peer]] block for instance '" + options.instance + "' in " +
                      file.path.string());
    }
    return block->settings;
}

// Step 2.
TunParams askTunParams(const Options& options) {
    const auto result = runTool(options, DaemonSpec::tunParamsArguments(options.instance));
    if (!result.exitedWith(0)) {
        throw Failure("the tool gave no TUN parameters: " + oneLine(result.standardError));
    }
    auto params = TunParams::decode(result.standardOutput);
    if (!params) {
        throw Failure("the tool printed no usable TUN parameters for instance '" +
                      options.instance + "'");
    }
    return *params;
}

// Step 3.
UniqueFd openTun(const Options& options, const TunParams& params) {
    auto exchange = [&] {
        try {
            HelperClient helper(options.helperSocket);
            return helper.send(HelperRequest::openTun(params.ip, params.cidr, params.mtu));
        } catch (const HelperClientError& error) {
            if (error.errorCase() != HelperClientError::Case::connectionClosed) {
                throw Failure(error.what());
            }
            throw Failure("the helper refused the connection: " + likelyHelperRefusalReason());
        } catch (const std::system_error& error) {
            throw Failure("the helper is not reachable at " + options.helperSocket + ": " +
                          error.code().message());
        }
    }();
    if (!exchange.reply.succeeded() || !exchange.tunDescriptor) {
        throw Failure("the helper refused the TUN device: " +
                      exchange.reply.failureMessage().value_or(exchange.reply.result));
    }
    options.info() << "TUN device " << exchange.reply.tunName.value_or("?") << ": " << params.ip
                   << " in " << params.cidr << ", MTU " << params.mtu << std::endl;
    return std::move(exchange.tunDescriptor);
}

// The daemon this launcher started through the tool, in a process group of its own (so a
// Ctrl-C reaches only the launcher, which stops it); its group is killed and it is reaped, at
// the latest, when this object goes.
class DaemonProcess {
public:
    DaemonProcess(const Options& options, bool tun, const UniqueFd& device)
        : child_(start(options, tun, device)) {
        options.info() << "daemon started (process " << child_.pid() << ")" << std::endl;
    }

    // The exit status once the daemon has ended, else nothing; never waits.
    std::optional<int> ended() { return statusOf(child_.ended()); }

    // Its control request first, then the tool's stop, then SIGKILL; each given a grace period.
    void stop(const Options& options) {
        if (ended()) {
            return;
        }
        options.info() << "stopping the daemon" << std::endl;
        bool accepted = true;
        try {
            ControlClient::exchange(options.paths().controlSocket(options.instance).string(),
                                    controlTimeout, ControlRequest::Shutdown{});
        } catch (const std::exception&) {
            accepted = false;  // not worth waiting for: the tool stops it
        }
        std::optional<RunningChild::Ending> ending;
        if (accepted) {
            ending = child_.waitFor(stopGrace);
        }
        if (!ending) {
            try {
                runTool(options, DaemonSpec::meshStopArguments(options.instance));
            } catch (const Failure&) {
                // The tool is gone too: SIGKILL below.
            }
            ending = child_.waitFor(stopGrace);
        }
        const int status = *statusOf(ending ? *ending : child_.kill());
        options.info() << "daemon stopped (status " << status << ")" << std::endl;
    }

private:
    static RunningChild start(const Options& options, bool tun, const UniqueFd& device) {
        const UniqueFd log = DaemonLog::openRotating(options.daemonLog());
        try {
            // With TUN, the device is the daemon's descriptor 0.
            return RunningChild::start({.executable = options.tool,
                                        .arguments = DaemonSpec::startArguments(options.instance, tun),
                                        .environment = childEnvironment(options),
                                        .standardInput = tun ? device.get() : -1,
                                        .standardOutput = log.get(),
                                        .standardError = log.get()});
        } catch (const std::system_error& error) {
            throw Failure("cannot start " + options.tool.string() + ": " + error.code().message());
        }
    }

    // An exit status, or 128 plus the signal that ended it, as a shell reports it.
    static std::optional<int> statusOf(const std::optional<RunningChild::Ending>& ending) {
        if (!ending) {
            return std::nullopt;
        }
        return ending->signalled ? 128 + ending->code : ending->code;
    }

    RunningChild child_;
};

// Step 4: whether to start a daemon (after stopping an unsuitable one). A signal that comes
// while an old daemon is awaited ends the wait (through `delay`), and nothing is started.
asio::awaitable<bool> planLaunch(const Options& options, const ControlClient& control, bool tun,
                                 const bool& stopRequested, PollDelay& delay) {
    const DaemonPresence presence = co_await control.probe();
    const ConfigFile file = options.configFile();
    switch (DaemonLaunchPlan::decide(presence, file.instanceOwnerIsBusy(), tun)) {
        case DaemonLaunchPlan::launch:
            co_return true;
        case DaemonLaunchPlan::reuse:
            options.info() << "reusing the running daemon of instance '" << options.instance << "'"
                           << std::endl;
            co_return false;
        case DaemonLaunchPlan::keepPrivileged:
            throw Failure("a privileged daemon runs instance '" + options.instance +
                          "'; it is left alone");
        case DaemonLaunchPlan::waitForOwner:
            throw Failure("another process holds instance '" + options.instance + "'");
        case DaemonLaunchPlan::restart:
            break;
    }
    options.info() << "restarting the daemon of instance '" << options.instance << "'" << std::endl;
    try {
        co_await control.query(ControlRequest::Shutdown{});
    } catch (const std::exception&) {
        // Whether it answered or not, it must be gone before a new one starts.
    }
    const auto deadline = std::chrono::steady_clock::now() + stopGrace;
    while (file.instanceOwnerIsBusy() || !(co_await control.probe()).is<DaemonPresence::Absent>()) {
        if (stopRequested) {
            co_return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            throw Failure("the running daemon of instance '" + options.instance +
                          "' did not stop for a restart");
        }
        co_await delay.wait(restartPollInterval);
    }
    co_return true;
}

void print(const Options& options, const DaemonHealth& health) {
    const PollSnapshot* snapshot = health.snapshot();
    const auto* failing = std::get_if<DaemonHealth::Failing>(&health.value);
    if (options.json) {
        json::Value line = {{"health", snapshot ? "healthy" : failing ? "failing" : "unconfirmed"}};
        if (failing) {
            line["message"] = failing->message;
        }
        if (snapshot && snapshot->status) {
            const StatusInfo& status = *snapshot->status;
            line["status"] = {{"peer_id", status.peerID},
                              {"display_name", status.displayName},
                              {"tun", status.tun},
                              {"connected", status.connected},
                              {"uptime_ms", status.uptimeMs},
                              {"overlay_ip", status.overlayIP.value_or("")}};
        }
        if (snapshot) {
            line["peers"] = json::Value::array();
            for (const auto& peer : snapshot->peers) {
                line["peers"].push_back(toJSON(peer));
            }
            line["rendezvous_live"] = snapshot->rendezvousLive;
        }
        std::cout << line.dump() << std::endl;
    } else if (snapshot && snapshot->status) {
        const StatusInfo& status = *snapshot->status;
        std::cout << "healthy: " << status.displayName << " (peer " << status.peerID
                  << "), overlay " << status.overlayIP.value_or("none") << ", TUN "
                  << (status.tun ? "on" : "off") << ", "
                  << (status.connected ? "connected" : "not connected") << ", "
                  << snapshot->peers.size() << " peers, up " << status.uptime() << std::endl;
    } else {
        std::cout << (failing ? "failing: " + failing->message
                              : "unconfirmed: the last poll failed")
                  << std::endl;
    }
}

// Step 5, until `stopRequested` is set (and the delay woken) by a signal.
asio::awaitable<void> watch(const Options& options, const ControlClient& control,
                            DaemonProcess* daemon, const bool& stopRequested, PollDelay& delay) {
    MeshPoller poller(co_await asio::this_coro::executor, failureThreshold,
                      options.paths().stateDB(options.instance));
    PollPublication publication;
    bool answered = false;
    while (!stopRequested) {
        const DaemonHealth health = co_await poller.step(control);
        if (publication.shouldPublish(health)) {
            print(options, health);
        }
        answered = answered || health.is<DaemonHealth::Healthy>();
        if (const auto* failing = std::get_if<DaemonHealth::Failing>(&health.value);
            failing && !answered) {
            throw Failure("the daemon of instance '" + options.instance +
                          "' never answered: " + failing->message);
        }
        if (const auto status = daemon ? daemon->ended() : std::nullopt) {
            throw Failure("the daemon of instance '" + options.instance + "' exited with status " +
                          std::to_string(*status) + ": " +
                          oneLine(DaemonLog::tail(options.daemonLog(), 4096), true));
        }
        if (stopRequested) {
            break;
        }
        co_await delay.wait(PollCadence::nanoseconds(false, false, health));
    }
}

std::filesystem::path locateTool(const Options& options) {
    for (const auto& candidate :
         CLIResolver::candidates(ChildProcess::currentEnvironment(), options.home)) {
        if (ChildProcess::isExecutableFile(candidate)) {
            return candidate;
        }
    }
    throw Failure(std::string(CLIResolverError::notFoundMessage));
}

int up(Options options) {
    if (MeshPaths::validateInstanceName(options.instance)) {
        throw Failure("not an instance name: '" + options.instance + "'");
    }
    if (options.home.empty()) {
        throw Failure("no home directory: set HOME or pass --home");
    }
    if (options.tool.empty()) {
        options.tool = locateTool(options);
    }
    const bool tun = readSettings(options).needsHelper();
    UniqueFd device;
    if (tun) {
        device = openTun(options, askTunParams(options));
    }

    asio::io_context io;
    bool stopRequested = false;
    PollDelay delay;
    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const std::error_code& error, int) {
        if (!error) {
            stopRequested = true;
            delay.wake();
        }
    });
    std::optional<DaemonProcess> daemon;
    std::exception_ptr failure;
    const ControlClient control(options.paths(), options.instance, controlTimeout);
    auto road = [&]() -> asio::awaitable<void> {
        if (co_await planLaunch(options, control, tun, stopRequested, delay) && !stopRequested) {
            daemon.emplace(options, tun, device);
        }
        device.reset();  // the daemon holds the device now; when it ends, the device goes
        co_await watch(options, control, daemon ? &*daemon : nullptr, stopRequested, delay);
    };
    asio::co_spawn(io, road, [&](std::exception_ptr error) {
        failure = error;
        signals.cancel();
    });
    io.run();
    if (daemon) {
        daemon->stop(options);  // step 6
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return 0;
}

}  // namespace
}  // namespace zendrova

int main(int argc, char** argv) {
    using namespace zendrova;
    // Neither the helper's socket nor the device may land on 0 to 2, where the daemon's own
    // descriptors are placed.
    if (!fillClosedStandardDescriptors()) {
        return 1;
    }
    ::signal(SIGPIPE, SIG_IGN);
    CLI::App app{"Starts a peer instance's mesh daemon with its TUN device and watches it"};
    app.require_subcommand(1);
    Options options;
    if (const char* home = std::getenv("HOME")) {
        options.home = home;
    }
    auto* upCommand =
        app.add_subcommand("up", "Start INSTANCE's daemon and watch it until SIGINT or SIGTERM");
    upCommand->add_option("INSTANCE", options.instance, "The peer instance (its [[peer]] block)")
        ->required();
    upCommand->add_option("--home", options.home,
                          "Home directory holding .zendrova (default: $HOME)");
    upCommand->add_option("--helper-socket", options.helperSocket, "The privileged helper's socket")
        ->capture_default_str();
    upCommand->add_option("--tool", options.tool,
                          "The command-line tool (default: located like the application)");
    upCommand->add_flag("--json", options.json, "Print each health as a JSON line");
    CLI11_PARSE(app, argc, argv);
    try {
        return up(options);
    } catch (const std::exception& error) {
        std::cerr << "zendrova-launcher: " << error.what() << std::endl;
        return 1;
    }
}
