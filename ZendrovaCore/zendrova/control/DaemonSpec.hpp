#pragma once

// What the application passes to the command-line tool when it starts a daemon or creates,
// joins or leaves a mesh. Every argument list is without the program path.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zendrova {

/// The argument lists given to the command-line tool for each daemon and mesh command.
struct DaemonSpec {
    /// One argument list, without the program path.
    using Arguments = std::vector<std::string>;

    /// Tells a starting daemon that its TUN device is already open on its descriptor 0.
    static constexpr std::string_view tunDescriptorArgument = "--tun-fd=0";

    /// Starts the instance's daemon; with `tun`, tells it the TUN device is open on descriptor 0.
    static Arguments startArguments(std::string_view instance, bool tun);
    /// The tool prints the instance's TUN parameters as one JSON line (see TunParams).
    static Arguments tunParamsArguments(std::string_view instance);
    /// Empty display name, rendezvous or password are left out; the mesh name never is.
    static Arguments meshCreateArguments(std::string_view instance, std::string_view meshName,
                                         std::string_view displayName, std::string_view rendezvous,
                                         std::string_view password);
    /// Creates a mesh in place of the instance's current one; an absent or empty name is left
    /// out, and `newOverlay` asks for a new overlay network.
    static Arguments meshCreateReplaceArguments(std::string_view instance,
                                                const std::optional<std::string>& meshName, bool newOverlay);
    /// The name and the link travel as elements of their own.
    static Arguments meshJoinArguments(std::string_view instance, std::string_view displayName,
                                       std::string_view link);
    /// Joins the mesh of invitation `link` in place of the instance's current one.
    static Arguments meshJoinReplaceArguments(std::string_view instance, std::string_view link);
    /// Leaves the instance's mesh without asking for confirmation.
    static Arguments meshLeaveArguments(std::string_view instance);
    /// Stops the instance's running daemon: what a launcher falls back on when the daemon does
    /// not answer its control socket's shutdown request.
    static Arguments meshStopArguments(std::string_view instance);

    /// Whether the tool's error output says another process holds the instance.
    static bool isInstanceBusyFailure(std::string_view errorOutput, std::string_view instance);
};

}  // namespace zendrova
