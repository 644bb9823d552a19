#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace zendrova {

// The helper's only log: one line per event on standard error, "zendrova-helper: " + message.
struct HelperLog {
    static constexpr std::string_view prefix = "zendrova-helper: ";
    static constexpr std::string_view noTeamIdentity = "refusing connections: own code signature has no team identity";
    static constexpr std::string_view couldNotAttachRequirement =
        "refusing connections: could not attach code-signing requirement";

    static std::string listening(std::string_view serviceName);
    static std::string refusingUid(uid_t uid);
    // A user already holding as many connections as one user may.
    static std::string tooManyConnections(uid_t uid, std::size_t limit);
    // Running short of descriptors, memory or threads is said as such, never as an identity
    // verdict.
    static std::string outOfResources(std::string_view what, int error);
    static std::string waitingToAccept(int error);
    // Logged once at start when the kernel gives no way to pin a client's process.
    static std::string refusingEveryConnection(std::string_view why);
    // A TUN provisioning step the kernel refused, with its reason; the client is sent only the
    // step's reply text.
    static std::string tunNotCreated(int error);
    static std::string tunAddressNotAssigned(std::string_view device, std::string_view address, int error);
    static std::string tunLinkNotSet(std::string_view device, unsigned mtu, int error);
    static std::string tunNotRouted(std::string_view network, std::string_view device, int error);
    // An administrator's process whose executable is not the application's stamped program.
    static std::string notApplicationProgram(uid_t uid, std::string_view program);

    // At most this many characters of a client-chosen text go into one line.
    static constexpr std::size_t quotedTextLimit = 256;
    // A text a client chose (such as the path of its program), made safe for one log line: every
    // byte outside printable ASCII and the backslash become "\xHH", so nothing can start a line
    // or pass for another; cut to `quotedTextLimit` characters, with "..." where it was cut.
    static std::string quoted(std::string_view text);

    // The whole line in one write, so concurrent lines never interleave.
    static void write(std::string_view message);
};

}  // namespace zendrova
