#pragma once

#include <sys/types.h>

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

    // The whole line in one write, so concurrent lines never interleave.
    static void write(std::string_view message);
};

}  // namespace zendrova
