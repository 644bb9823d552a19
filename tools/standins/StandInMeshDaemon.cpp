// A stand-in mesh daemon for one instance of $HOME/.zendrova/config.toml, started by the
// stand-in tool as "zendrova-standin-daemon --instance=NAME [--tun-fd=0]".
//
// It holds the instance lock while it runs, writes the instance's member list ("members.bin",
// empty) when there is none, as a daemon does on its first run, listens on the instance's
// control socket, answers the protocol-version-5 handshake and the "status", "list_peers" and
// "shutdown" requests with well-formed replies (anything else with an error reply), and with "--tun-fd=0" reads packets
// from its descriptor 0 and counts them. The count travels in the status's display name,
// "stand-in daemon: N packets read from its device", so that it reaches the application like
// any change of status. SIGTERM, SIGINT or "shutdown" end it; it removes its socket.
//
// With ZENDROVA_STANDIN_FAULT=silent-daemon it accepts connections and never answers; with
// failing-daemon it exits at once with status 3; with stubborn-daemon it answers "shutdown"
// and goes on running.

#include "StandInInstance.hpp"

#include "zendrova/common/JsonRecord.hpp"
#include "zendrova/configuration/ConfigFile.hpp"
#include "zendrova/configuration/ConfigFileError.hpp"
#include "zendrova/control/ControlError.hpp"
#include "zendrova/control/ControlSocket.hpp"
#include "zendrova/control/LineReader.hpp"
#include "zendrova/platform/UniqueFd.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <deque>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace zendrova::standin {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double connectionTimeout = 2.0;
constexpr std::size_t maxSilentConnections = 32;

// A signal waits on the descriptor; it stays there for the main loop to take.
bool signalPending(const UniqueFd& signals) {
    pollfd watched{signals.get(), POLLIN, 0};
    return ::poll(&watched, 1, 0) > 0;
}

struct Daemon {
    Instance instance;
    bool tun = false;
    Clock::time_point started = Clock::now();
    std::uint64_t packetsRead = 0;
    bool stopping = false;

    json::Value status() const {
        const auto uptime =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        const auto params = instance.tunParams();
        json::Value reply = {
            {"kind", "status"},
            {"peer_id", "standin-" + instance.name},
            {"display_name",
             "stand-in daemon: " + std::to_string(packetsRead) + " packets read from its device"},
            {"rendezvous", "none"},
            {"rendezvous_endpoints", json::Value::array()},
            {"connected", false},
            {"uptime_ms", uptime.count()},
            {"link_mode", "auto"},
            {"privileged", false},
            {"tun", tun},
            {"shell", false},
            {"files", false},
            {"nfs", false},
            {"web_services", json::Value::array()},
        };
        if (params) {
            reply["overlay_ip"] = params->ip;
        }
        return reply;
    }

    json::Value answer(const std::string& line) {
        std::string method;
        try {
            const json::Value request = json::parse(line);
            method = json::ObjectReader(request).required<std::string>("method");
        } catch (const json::ParseError&) {
            return {{"kind", "error"}, {"message", "unreadable request"}};
        } catch (const json::DecodeError&) {
            return {{"kind", "error"}, {"message", "unreadable request"}};
        }
        if (method == "hello") {
            return {{"kind", "hello"}, {"protocol_version", ControlSocket::meshProtocolVersion}};
        }
        if (method == "status") {
            return status();
        }
        if (method == "list_peers") {
            return {
                {"kind", "peer_list"}, {"peers", json::Value::array()}, {"rendezvous_live", false}};
        }
        if (method == "shutdown") {
            stopping = faultFromEnvironment() != Fault::stubbornDaemon;
            return {{"kind", "ok"}, {"message", "stopping"}};
        }
        return {{"kind", "error"},
                {"message", "the stand-in daemon does not answer \"" + method + "\""}};
    }

    // One connection, request by request, until the client hangs up, stays silent or leaves
    // a reply unread too long, or a signal asks the daemon to end.
    void serve(UniqueFd connection, const UniqueFd& signals) {
        ControlSocket::setReceiveTimeout(connection.get(), connectionTimeout);
        ControlSocket::setSendTimeout(connection.get(), connectionTimeout);
        LineReader reader;
        reader.descriptor = connection.get();
        try {
            while (!stopping && !signalPending(signals)) {
                ControlSocket::writeLine(connection.get(), answer(reader.readLine()).dump());
            }
        } catch (const ControlError&) {
            // The client went away, was too slow or sent too much: the connection ends.
        }
    }
};

UniqueFd listenOn(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof address.sun_path) {
        throw std::runtime_error("control socket path too long: " + path.string());
    }
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ::unlink(path.c_str());  // a socket left by a daemon that died; we hold the instance lock
    if (!listener ||
        ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 16) != 0) {
        throw std::system_error(errno, std::generic_category(), "control socket " + path.string());
    }
    return listener;
}

UniqueFd blockedSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    ::sigprocmask(SIG_BLOCK, &signals, nullptr);
    return UniqueFd(::signalfd(-1, &signals, SFD_CLOEXEC));
}

// A daemon writes the mesh's member list on its first run; an instance created without a mesh id
// can be edited only after that.
void recordMemberList(const ConfigFile& file) {
    const auto list = file.instanceDirectory() / PeerLogin::memberListFile;
    std::filesystem::create_directories(list.parent_path());
    const UniqueFd created(::open(list.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!created) {
        throw std::system_error(errno, std::generic_category(), "create " + list.string());
    }
}

int run(Daemon& daemon) {
    const bool silent = faultFromEnvironment() == Fault::silentDaemon;
    const UniqueFd signals = blockedSignals();
    const auto socketPath = daemon.instance.paths.controlSocket(daemon.instance.name);
    std::filesystem::create_directories(socketPath.parent_path());
    const UniqueFd listener = listenOn(socketPath);
    std::deque<UniqueFd> unanswered;  // held open by a silent daemon
    bool readingDevice = daemon.tun;

    while (!daemon.stopping) {
        pollfd watched[3] = {{signals.get(), POLLIN, 0},
                             {listener.get(), POLLIN, 0},
                             {readingDevice ? 0 : -1, POLLIN, 0}};
        if (::poll(watched, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        if (watched[0].revents != 0) {
            break;
        }
        if ((watched[2].revents & POLLIN) != 0) {
            char packet[65536];
            const ssize_t length = ::read(0, packet, sizeof packet);
            if (length > 0) {
                ++daemon.packetsRead;
            } else if (length == 0 || (errno != EINTR && errno != EAGAIN)) {
                readingDevice = false;
            }
        } else if (watched[2].revents != 0) {
            readingDevice = false;
        }
        if ((watched[1].revents & POLLIN) != 0) {
            UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!connection) {
                continue;
            }
            if (silent) {
                unanswered.push_back(std::move(connection));
                if (unanswered.size() > maxSilentConnections) {
                    unanswered.pop_front();
                }
            } else {
                daemon.serve(std::move(connection), signals);
            }
        }
    }
    ::unlink(socketPath.c_str());
    return 0;
}

}  // namespace
}  // namespace zendrova::standin

int main(int argc, char** argv) {
    using namespace zendrova;
    ::signal(SIGPIPE, SIG_IGN);
    const auto name = standin::instanceArgument(argc, argv);
    if (!name) {
        std::cerr << "error: usage: zendrova-standin-daemon --instance=NAME [--tun-fd=0]\n";
        return 1;
    }
    bool tun = false;
    for (int index = 1; index < argc; ++index) {
        tun = tun || std::string_view(argv[index]) == "--tun-fd=0";
    }
    if (standin::faultFromEnvironment() == standin::Fault::failingDaemon) {
        std::cerr << "error: the stand-in daemon was told to fail\n";
        return 3;
    }
    try {
        standin::Daemon daemon{standin::Instance::load(*name), tun};
        const ConfigFile file{daemon.instance.paths.configFile(), *name};
        return file.withInstanceLock(0, [&] {
            standin::recordMemberList(file);
            return standin::run(daemon);
        });
    } catch (const ConfigFileError& error) {
        std::cerr << "error: "
                  << (error.kind() == ConfigFileError::Case::instanceBusy
                          ? "peer instance '" + *name + "' is busy"
                          : std::string(error.what()))
                  << '\n';
    } catch (const std::exception& error) {
        std::cerr << "error: " << error.what() << '\n';
    }
    return 1;
}
