// zendrova-helperctl: talks to the privileged helper.
//
//   zendrova-helperctl [--socket PATH] [--json] hello
//   zendrova-helperctl [--socket PATH] [--json] retire [--runtime-id UUID]
//   zendrova-helperctl [--socket PATH] [--json] repair-config
//   zendrova-helperctl [--socket PATH] [--json] open-tun ADDRESS CIDR MTU [-- COMMAND ARGS...]
//
// Exit status: 0 when the helper answered "ok", 1 when it refused (its message on standard
// error), 2 when it could not be reached or refused the connection; open-tun with a command
// exits with the command's status.

#include "AdministratorTest.hpp"
#include "CodeIdentity.hpp"
#include "zendrova/helper-protocol/HelperClient.hpp"
#include "zendrova/helper-protocol/HelperIdentifiers.hpp"
#include "zendrova/platform/PeerProcess.hpp"
#include "zendrova/platform/StandardDescriptors.hpp"

#include <CLI/CLI.hpp>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

// Handed to posix_spawnp, so that a command started by open-tun gets this program's environment.
extern char** environ;

namespace zendrova {
namespace {

constexpr int exitRefused = 1;
constexpr int exitUnreachable = 2;

// Filled while the command line is parsed; the subcommand callbacks read it afterwards.
struct Options {
    std::string socketPath{HelperClient::defaultSocketPath};
    bool json = false;
};

// Goes to standard error, so standard output carries only replies and stays fit for a script to
// read.
void complain(const std::string& text) {
    std::cerr << "zendrova-helperctl: " << text << '\n';
}

// In text form a status is preferred to a TUN name, and the bare result word is printed only for a
// successful reply with neither. A refusal that has neither prints nothing here, as exchange()
// reports it.
void printReply(const Options& options, const HelperReply& reply) {
    if (options.json) {
        std::cout << reply.encode() << std::endl;
        return;
    }
    if (reply.status) {
        std::cout << "lifecycle: " << reply.status->lifecycle << '\n'
                  << "runtime ID: " << reply.status->runtimeID.text() << '\n'
                  << "protocol version: " << reply.status->protocolVersion << '\n'
                  << "build: " << reply.status->build << std::endl;
    } else if (reply.tunName) {
        // The flush matters when open-tun holds the device: a reader on a pipe gets the name now,
        // not when the program ends.
        std::cout << *reply.tunName << std::endl;
    } else if (reply.succeeded()) {
        std::cout << reply.result << std::endl;
    }
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    // The separator goes before each name once there is text: "a" and "b" give "a, b", and an
    // empty list gives an empty string.
    for (const auto& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// Why the helper most likely refused this client, as far as this side can see: the same kernel
// facility the helper pins its clients with, the administrator test it runs, and this program's
// own code identity.
std::string likelyRefusalReason() {
    // A kernel that cannot show the helper who connected makes it refuse everyone.
    if (auto kernel = PeerPinning::refusalOfEveryone()) {
        return std::move(*kernel);
    }
    const AdministratorTest administrators;
    const std::string groups = "(" + joined(administrators.groups) + ")";
    const uid_t uid = ::geteuid();
    // Checked before membership: with no such group on the machine nobody could be a member, and
    // blaming the user's account would point the wrong way.
    if (administrators.existingGroupIDs().empty()) {
        return "none of the administrators' groups " + groups + " exists on this machine";
    }
    if (!administrators.isAdministrator(uid)) {
        // The outer test is for a lookup that worked, the inner one for an entry that exists. If
        // either fails, the message shows the number without a name.
        const auto account = UserDatabase::user(uid);
        return "uid " + std::to_string(uid) + (account && *account ? " (" + (*account)->name + ")" : std::string()) +
               " is in none of the administrators' groups " + groups;
    }
    std::error_code ignored;
    // A failed readlink leaves the path empty, which affects only the wording of the messages.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ignored).string();
    // Opening through /proc/self/exe reaches the file that is really running, even if another has
    // since taken its path.
    const UniqueFd executable(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    const auto identity = executable ? CodeIdentity::of(executable.get()) : std::nullopt;
    if (!identity) {
        return "this program (" + self +
               ") is not a file owned by root that only root can write, so the helper "
               "cannot trust it";
    }
    // Returning when the team is absent is also what makes the dereference of identity->team below
    // valid.
    if (identity->identifier != HelperIdentifiers::appBundleID || !identity->team) {
        return "this program (" + self + ") is not stamped with the application's identity (install it as root)";
    }
    // Reached when every check above has passed, so what is left is a guess, worded as "may".
    return "this program's team (" + *identity->team + ") may differ from the helper's; the helper's log says more";
}

// Runs one exchange; prints the reply, or says why there is none. Nothing when it failed.
std::optional<HelperClient::Exchange> exchange(const Options& options, HelperClient& client,
                                               const HelperRequest& request, int& status) {
    // status is written only on failure, so a caller that starts it at 0 can return it unchanged
    // after a success.
    try {
        auto result = client.send(request);
        if (!result.reply.succeeded()) {
            // With --json a refusal appears twice: the whole reply on standard output for
            // programs, and the message on standard error.
            if (options.json) {
                printReply(options, result.reply);
            }
            complain("the helper refused: " + result.reply.failureMessage().value_or(result.reply.result));
            status = exitRefused;
            return std::nullopt;
        }
        return result;
    } catch (const HelperClientError& error) {
        // A connection closed without an answer carries no reason from the helper, so one is
        // worked out on this side. Other client errors bring their own text.
        complain(error.errorCase() == HelperClientError::Case::connectionClosed
                     ? "the helper refused the connection: " + likelyRefusalReason()
                     : std::string(error.what()));
    } catch (const std::system_error& error) {
        complain(std::string("lost the helper: ") + error.what());
    }
    // Shared by both handlers: whether the connection was refused or lost, there is no reply and
    // the exit status is 2.
    status = exitUnreachable;
    return std::nullopt;
}

std::optional<HelperClient> connect(const Options& options, int& status) {
    try {
        // Constructing the client makes the connection; an exception from it becomes an empty
        // value, so callers test one result and return status.
        return HelperClient(options.socketPath);
    } catch (const std::system_error& error) {
        complain("the helper is not reachable at " + options.socketPath + ": " + error.code().message());
        status = exitUnreachable;
        return std::nullopt;
    }
}

int simple(const Options& options, const HelperRequest& request) {
    int status = 0;
    auto client = connect(options, status);
    if (!client) {
        return status;
    }
    // On failure exchange() has already told the user why, so only the status is left to return.
    if (auto result = exchange(options, *client, request, status)) {
        printReply(options, result->reply);
    }
    return status;
}

int retire(const Options& options, const std::string& runtimeIDText) {
    int status = 0;
    // Connecting comes before the ID is parsed, so an unreachable helper gives 2 even when the ID
    // is malformed.
    auto client = connect(options, status);
    if (!client) {
        return status;
    }
    std::optional<UUID> runtimeID;
    if (!runtimeIDText.empty()) {
        runtimeID = UUID::parse(runtimeIDText);
        if (!runtimeID) {
            // Nothing has been sent to the helper at this point; a malformed ID shares exit status
            // 1 with a refusal.
            complain("not a runtime ID: " + runtimeIDText);
            return exitRefused;
        }
    } else {
        // Without an ID, the helper is first asked for its own. Naming that run in the request
        // ties it to the helper that answered, not to one started later.
        const auto hello = exchange(options, *client, HelperRequest::hello(), status);
        if (!hello) {
            return status;
        }
        runtimeID = hello->reply.status->runtimeID;
    }
    if (auto result = exchange(options, *client, HelperRequest::retireIfIdle(*runtimeID), status)) {
        printReply(options, result->reply);
    }
    return status;
}

// Starts the command with the TUN descriptor as its descriptor 0 and returns its exit status.
int runWithTun(const std::vector<std::string>& command, UniqueFd tun) {
    // The pointers refer to the strings in command, which outlive the spawn. The const_cast is
    // there because the spawn call takes pointers to non-const char, and the list must end in a
    // null pointer.
    std::vector<char*> arguments;
    for (const auto& argument : command) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 does not have the close-on-exec flag, so it stays open in the command
    // whatever the flag on the original.
    posix_spawn_file_actions_adddup2(&actions, tun.get(), 0);
    pid_t child = 0;
    // Looks the command up in PATH when its name has no slash. It returns the error number instead
    // of setting errno, hence the message built from error below.
    const int error = ::posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    tun.reset();  // the device now lives as long as the command keeps its descriptor
    if (error != 0) {
        complain("cannot start " + command[0] + ": " + std::generic_category().message(error));
        // The status shells use for a command that cannot be found.
        return 127;
    }
    int childStatus = 0;
    while (::waitpid(child, &childStatus, 0) < 0 && errno == EINTR) {
    }
    // Follows the shells' convention: a command ended by SIGINT, signal 2, gives 130.
    return WIFEXITED(childStatus) ? WEXITSTATUS(childStatus) : 128 + WTERMSIG(childStatus);
}

int openTun(const Options& options, const std::string& address, const std::string& cidr, std::uint16_t mtu,
            const std::vector<std::string>& command) {
    int status = 0;
    auto client = connect(options, status);
    if (!client) {
        return status;
    }
    auto result = exchange(options, *client, HelperRequest::openTun(address, cidr, mtu), status);
    if (!result) {
        return status;
    }
    // Without a descriptor there is nothing to hold or hand on, so an "ok" alone does not count as
    // success.
    if (!result->tunDescriptor) {
        complain("the helper answered ok without a TUN descriptor");
        return exitRefused;
    }
    // Lets go of the client before a wait that may be long. The device does not depend on it: its
    // descriptor belongs to result.
    client.reset();
    // Branches off before the signals below are blocked. A spawned program inherits the signal
    // mask and would otherwise start with SIGINT, SIGTERM and SIGHUP blocked.
    if (!command.empty()) {
        return runWithTun(command, std::move(result->tunDescriptor));
    }
    printReply(options, result->reply);
    // Hold the device until interrupted.
    sigset_t signals;
    // sigwait needs its signals blocked beforehand; otherwise their default action would kill the
    // program before it could return 0.
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &signals, nullptr);
    int received = 0;
    ::sigwait(&signals, &received);
    // Returning destroys result and with it this process's descriptor of the device.
    return 0;
}

}  // namespace
}  // namespace zendrova

// Declares the subcommands first and does the work inside CLI11_PARSE, which runs the callback of
// the chosen one. The callbacks capture local variables by reference, so these must be declared
// out here and stay alive until parsing is over.
int main(int argc, char** argv) {
    using namespace zendrova;
    // The helper's socket must not land on 1, where the reply is printed.
    if (!fillClosedStandardDescriptors()) {
        return 1;
    }
    ::signal(SIGPIPE, SIG_IGN);
    CLI::App app{"Client of the Zendrova privileged helper"};
    // Exactly one subcommand is required, so a call without one is a parse error and does not end
    // quietly with status 0.
    app.require_subcommand(1);
    Options options;
    app.add_option("--socket", options.socketPath, "The helper's socket")->capture_default_str();
    app.add_flag("--json", options.json, "Print the helper's reply as JSON");

    int status = 0;
    app.add_subcommand("hello", "Show the helper's status")->callback([&] {
        status = simple(options, HelperRequest::hello());
    });
    // Stays empty when --runtime-id is not given, which retire() takes as a request to ask the
    // helper for its ID.
    std::string runtimeID;
    auto* retireCommand = app.add_subcommand("retire", "Ask the helper to exit when idle");
    retireCommand->add_option("--runtime-id", runtimeID, "Retire only this run of the helper (default: the one answering)");
    retireCommand->callback([&] { status = retire(options, runtimeID); });
    app.add_subcommand("repair-config", "Give this user's mesh configuration back to this user")->callback([&] {
        status = simple(options, HelperRequest::repairConfigOwnership());
    });
    std::string address, cidr;
    // The 16-bit type limits the option to 65535; CLI11 rejects 70000 as a failed conversion.
    std::uint16_t mtu = 0;
    std::vector<std::string> command;
    auto* openTunCommand = app.add_subcommand(
        "open-tun", "Open a TUN device; run COMMAND with it as descriptor 0, or hold it until interrupted");
    openTunCommand->add_option("ADDRESS", address, "Overlay IPv4 address")->required();
    openTunCommand->add_option("CIDR", cidr, "Overlay network")->required();
    openTunCommand->add_option("MTU", mtu, "MTU of the device")->required();
    // Left empty, it makes openTun hold the device itself. The "--" keeps the command's own flags
    // from being parsed as flags of this program.
    openTunCommand->add_option("COMMAND", command, "Command to run with the device (after --)");
    openTunCommand->callback([&] { status = openTun(options, address, cidr, mtu, command); });

    // On a parse error or --help the macro returns from main with CLI11's own exit code, so the
    // line below is reached only after a callback has set status.
    CLI11_PARSE(app, argc, argv);
    return status;
}
