// A stand-in for the command-line tool "zendrova", answering the argument lists the launcher
// uses for one instance of $HOME/.zendrova/config.toml:
//
//   mesh tun-params --instance=NAME           prints the TUN parameters as one JSON line
//   mesh start --instance=NAME [--tun-fd=0]   becomes the stand-in daemon found beside it,
//                                             descriptors (the device on 0) kept
//   mesh stop --instance=NAME                 sends SIGTERM to the process serving the
//                                             instance's control socket
//   mesh create --instance=NAME --mesh-name=MESH --rendezvous=URL [--overlay-cidr=CIDR]
//               [--mtu=N] [--enable-tun]      writes a new instance's block through the
//                                             configuration write transaction
//
// Failures print one "error: ..." line on standard error and exit with status 1.

#include "StandInInstance.hpp"

#include "zendrova/control/ControlJson.hpp"
#include "zendrova/configuration/ConfigFile.hpp"
#include "zendrova/control/ControlSocket.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zendrova::standin {
namespace {

int fail(const std::string& message) {
    std::cerr << "error: " << message << '\n';
    return 1;
}

int tunParams(const Instance& instance) {
    if (faultFromEnvironment() == Fault::unusableTunParams) {
        std::cout << "\n  \nTUN parameters: not today\n"
                  << R"({"ip":"10.7.0.2","cidr":"10.7.0.0/24","mtu":1400})" << std::endl;
        return 0;
    }
    if (faultFromEnvironment() == Fault::failingTunParams) {
        // A blank line first, then one longer than anyone shows, of two-byte characters.
        std::string accents;
        for (int count = 0; count < 200; ++count) {
            accents += "\u00e9";
        }
        std::cerr << "   \n";
        return fail(accents);
    }
    const auto params = instance.tunParams();
    if (!params) {
        return fail("instance '" + instance.name + "' has no usable overlay_cidr");
    }
    std::cout << toJSON(*params).dump() << std::endl;
    return 0;
}

int start(int argc, char** argv) {
    const auto daemon =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zendrova-standin-daemon";
    std::vector<char*> arguments{const_cast<char*>(daemon.c_str())};
    for (int index = 3; index < argc; ++index) {
        arguments.push_back(argv[index]);
    }
    arguments.push_back(nullptr);
    ::execv(arguments[0], arguments.data());
    return fail("cannot start " + daemon.string() + ": " + std::strerror(errno));
}

int stop(const Instance& instance) {
    const auto socket =
        ControlSocket::connect(instance.paths.controlSocket(instance.name).string(), 2.0);
    const auto daemon = ControlSocket::peerProcessID(socket.get());
    if (!daemon || ::kill(*daemon, SIGTERM) != 0) {
        return fail("cannot signal the daemon of instance '" + instance.name + "'");
    }
    return 0;
}

// The value of "--KEY=VALUE" among the arguments, or nothing.
std::optional<std::string> option(int argc, char** argv, const std::string& key) {
    const std::string prefix = "--" + key + "=";
    for (int index = 3; index < argc; ++index) {
        if (std::string_view(argv[index]).starts_with(prefix)) {
            return std::string(argv[index] + prefix.size());
        }
    }
    return std::nullopt;
}

int create(const std::string& name, int argc, char** argv) {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        return fail("HOME is not set");
    }
    PeerSettings settings(name);
    settings.meshName = option(argc, argv, "mesh-name").value_or(name);
    settings.rendezvousEndpoints = {option(argc, argv, "rendezvous").value_or("")};
    settings.overlayCIDR = option(argc, argv, "overlay-cidr").value_or("");
    if (const auto mtu = option(argc, argv, "mtu")) {
        const char* end = mtu->data() + mtu->size();
        const auto [stop, error] = std::from_chars(mtu->data(), end, settings.mtu);
        if (error != std::errc() || stop != end) {
            return fail("not an MTU: '" + *mtu + "'");
        }
    }
    for (int index = 3; index < argc; ++index) {
        settings.enableTUN = settings.enableTUN || std::string_view(argv[index]) == "--enable-tun";
    }
    const ConfigFile file{MeshPaths{home}.configFile(), name};
    const auto receipt = file.writeWithReceipt(settings, std::string(), std::nullopt,
                                               ConfigMembershipIntent::create);
    std::cout << "instance '" << name << "' written, fingerprint " << receipt.fingerprint
              << std::endl;
    return 0;
}

int run(int argc, char** argv) {
    const std::string command = argc > 2 && std::string_view(argv[1]) == "mesh" ? argv[2] : "";
    const auto name = instanceArgument(argc, argv);
    if (command.empty() || !name) {
        return fail("usage: mesh tun-params|start|stop|create --instance=NAME ...");
    }
    if (command == "start") {
        return start(argc, argv);
    }
    if (command == "create") {
        return create(*name, argc, argv);
    }
    const auto instance = Instance::load(*name);
    if (command == "tun-params") {
        return tunParams(instance);
    }
    if (command == "stop") {
        return stop(instance);
    }
    return fail("the stand-in tool does not know 'mesh " + command + "'");
}

}  // namespace
}  // namespace zendrova::standin

int main(int argc, char** argv) {
    try {
        return zendrova::standin::run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "error: " << error.what() << '\n';
        return 1;
    }
}
