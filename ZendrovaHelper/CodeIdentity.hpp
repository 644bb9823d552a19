#pragma once

#include "platform/PeerProcess.hpp"

#include <optional>
#include <string>

namespace zendrova {

// An executable's code identity: two attributes in the security namespace, which only a process
// with CAP_SYS_ADMIN can set, so an ordinary user can neither forge them nor carry them to a copy.
struct CodeIdentity {
    static constexpr const char* identifierAttribute = "security.zendrova.identifier";
    static constexpr const char* teamAttribute = "security.zendrova.team";

    std::optional<std::string> identifier;
    std::optional<std::string> team;

    // The identity of an open executable, provided it is a root-owned regular file that neither
    // group nor others may write (anything else could be rewritten after it was stamped).
    static std::optional<CodeIdentity> of(int executable);

    bool operator==(const CodeIdentity&) const = default;
};

// The team identity of the running helper, from /proc/self/exe.
std::optional<std::string> ownTeamIdentifier();

// What a peer's code must be to talk to the helper.
struct PeerRequirement {
    std::string identifier;
    std::string team;

    // The requirement in the code-signing requirement language, as other platforms attach it.
    std::string text() const;

    // True when the peer's executable (opened race-free through its pidfd) carries both values.
    bool isSatisfiedBy(const PeerProcess& peer) const;

    bool operator==(const PeerRequirement&) const = default;
};

}  // namespace zendrova
