/*
 * Builds the argument lists for the command-line tool and recognises one of its failures by its
 * text. Each list begins in meshCommandFor with the command, the subcommand and the instance, and
 * the functions for the single commands append their own options behind that head. Values are
 * copied into the list as given, without checks or quoting, so a list stays usable after the
 * caller's strings are gone. No state is kept, and calls need no order.
 */
#include "zendrova/control/DaemonSpec.hpp"

namespace zendrova {

namespace {

constexpr std::string_view meshCommand = "mesh";
constexpr std::string_view startCommand = "start";
constexpr std::string_view tunParamsCommand = "tun-params";
constexpr std::string_view createCommand = "create";
constexpr std::string_view joinCommand = "join";
constexpr std::string_view leaveCommand = "leave";
constexpr std::string_view stopCommand = "stop";

// The "=" belongs to the option text because joined puts nothing in between: "--instance=" and
// "home" give "--instance=home".
constexpr std::string_view instanceOption = "--instance=";
constexpr std::string_view meshNameOption = "--mesh-name=";
constexpr std::string_view displayNameOption = "--name=";
constexpr std::string_view rendezvousOption = "--rendezvous=";
constexpr std::string_view rendezvousPasswordOption = "--rendezvous-password=";
constexpr std::string_view inviteURLOption = "--invite-url=";
// These two have no "=": their value follows as the next element of the list.
constexpr std::string_view separateNameOption = "--name";
constexpr std::string_view separateInviteURLOption = "--invite-url";
constexpr std::string_view replaceFlag = "--replace";
constexpr std::string_view newOverlayFlag = "--new-overlay";
constexpr std::string_view assumeYesFlag = "-y";

// Both pieces must match the tool's wording exactly, or isInstanceBusyFailure no longer recognises
// the failure.
constexpr std::string_view busyPrefix = "peer instance '";
constexpr std::string_view busySuffix = "' is busy";

std::string joined(std::string_view option, std::string_view value) {
    std::string argument(option);
    argument += value;
    return argument;
}

// "mesh", the subcommand and the instance: the head of every list.
DaemonSpec::Arguments meshCommandFor(std::string_view subcommand, std::string_view instance) {
    return {std::string(meshCommand), std::string(subcommand), joined(instanceOption, instance)};
}

// An empty value drops the whole option, so the list never carries a bare "--name=" from here.
void appendUnlessEmpty(DaemonSpec::Arguments& arguments, std::string_view option, std::string_view value) {
    if (!value.empty()) {
        arguments.push_back(joined(option, value));
    }
}

}  // namespace

// For instance "home" with `tun` set, the list is "mesh", "start", "--instance=home",
// "--tun-fd=0".
DaemonSpec::Arguments DaemonSpec::startArguments(std::string_view instance, bool tun) {
    auto arguments = meshCommandFor(startCommand, instance);
    if (tun) {
        arguments.emplace_back(tunDescriptorArgument);
    }
    return arguments;
}

DaemonSpec::Arguments DaemonSpec::tunParamsArguments(std::string_view instance) {
    return meshCommandFor(tunParamsCommand, instance);
}

DaemonSpec::Arguments DaemonSpec::meshCreateArguments(std::string_view instance, std::string_view meshName,
                                                      std::string_view displayName, std::string_view rendezvous,
                                                      std::string_view password) {
    auto arguments = meshCommandFor(createCommand, instance);
    // Pushed without the emptiness test, so an empty mesh name still yields "--mesh-name=".
    arguments.push_back(joined(meshNameOption, meshName));
    appendUnlessEmpty(arguments, displayNameOption, displayName);
    appendUnlessEmpty(arguments, rendezvousOption, rendezvous);
    appendUnlessEmpty(arguments, rendezvousPasswordOption, password);
    return arguments;
}

DaemonSpec::Arguments DaemonSpec::meshCreateReplaceArguments(std::string_view instance,
                                                             const std::optional<std::string>& meshName,
                                                             bool newOverlay) {
    auto arguments = meshCommandFor(createCommand, instance);
    arguments.emplace_back(replaceFlag);
    // An absent name is turned into an empty one, so both take the same way out. The temporary
    // string lives until the call returns, by which time its text has been copied.
    appendUnlessEmpty(arguments, meshNameOption, meshName.value_or(""));
    if (newOverlay) {
        arguments.emplace_back(newOverlayFlag);
    }
    return arguments;
}

DaemonSpec::Arguments DaemonSpec::meshJoinArguments(std::string_view instance, std::string_view displayName,
                                                    std::string_view link) {
    auto arguments = meshCommandFor(joinCommand, instance);
    arguments.emplace_back(separateNameOption);
    // Added even when empty: the list has seven elements in every case, and "--name" cannot take
    // "--invite-url" for its value.
    arguments.emplace_back(displayName);
    arguments.emplace_back(separateInviteURLOption);
    arguments.emplace_back(link);
    return arguments;
}

DaemonSpec::Arguments DaemonSpec::meshJoinReplaceArguments(std::string_view instance, std::string_view link) {
    auto arguments = meshCommandFor(joinCommand, instance);
    arguments.emplace_back(replaceFlag);
    // Here the link is glued to its option, unlike in meshJoinArguments.
    arguments.push_back(joined(inviteURLOption, link));
    return arguments;
}

DaemonSpec::Arguments DaemonSpec::meshLeaveArguments(std::string_view instance) {
    auto arguments = meshCommandFor(leaveCommand, instance);
    arguments.emplace_back(assumeYesFlag);
    return arguments;
}

DaemonSpec::Arguments DaemonSpec::meshStopArguments(std::string_view instance) {
    return meshCommandFor(stopCommand, instance);
}

// Looks for the sentence anywhere in the output, with letter case counting. The quotes around the
// name keep instances apart: for "home", the text "peer instance 'home2' is busy" does not match.
bool DaemonSpec::isInstanceBusyFailure(std::string_view errorOutput, std::string_view instance) {
    std::string needle(busyPrefix);
    needle += instance;
    needle += busySuffix;
    return errorOutput.find(needle) != std::string_view::npos;
}

}  // namespace zendrova
