#pragma once

#include "zendrova/helper-protocol/CodeIdentity.hpp"
#include "zendrova/platform/SystemResult.hpp"

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace zendrova {

// The decision about one new connection, made once before any of its messages is read.
struct ConnectionAdmission {
    struct Admitted {
        PeerRequirement requirement;
        uid_t uid;
        bool operator==(const Admitted&) const = default;
    };
    struct Refused {
        std::string logLine;
        bool operator==(const Refused&) const = default;
    };
    std::variant<Admitted, Refused> outcome;

    // `ownTeam` is the helper's own team identity, `peerUid` the peer's effective user id when
    // the peer could be pinned to its process (the requirement can only be attached then).
    // `lookupError` is the error of the lookup that left either absent: when the helper ran out
    // of descriptors, memory or threads, it says so instead of passing an identity verdict. The
    // same holds for a failed `isAdministrator` lookup.
    static ConnectionAdmission decide(const std::optional<std::string>& ownTeam, std::optional<uid_t> peerUid,
                                      const std::function<SystemResult<bool>(uid_t)>& isAdministrator,
                                      int lookupError = 0);

    // Errors that mean the helper is short of resources rather than that something is wrong.
    static bool isExhaustion(int error);

    bool operator==(const ConnectionAdmission&) const = default;
};

}  // namespace zendrova
