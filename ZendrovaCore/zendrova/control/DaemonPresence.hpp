#pragma once

#include "zendrova/control/ControlError.hpp"
#include "zendrova/control/StatusInfo.hpp"

#include <cstdint>
#include <optional>
#include <variant>

namespace zendrova {

/// Whether a daemon is there at all, and in what shape.
struct DaemonPresence {
    /// A compatible daemon answered the status request.
    struct Running {
        StatusInfo status;  ///< the daemon's status
        std::optional<std::int32_t> processID;  ///< the daemon's process id, when the socket reports it
        /// Field-wise equality.
        bool operator==(const Running&) const = default;
    };
    /// The daemon speaks another protocol version.
    struct Incompatible {
        std::uint32_t daemonVersion = 0;  ///< the version the daemon speaks
        /// Field-wise equality.
        bool operator==(const Incompatible&) const = default;
    };
    /// The daemon cannot be asked, or answered wrongly.
    struct Failed {
        ControlError error;  ///< what went wrong
        /// Field-wise equality.
        bool operator==(const Failed&) const = default;
    };
    /// No socket, or nobody accepting on it.
    struct Absent {
        /// Field-wise equality.
        bool operator==(const Absent&) const = default;
    };

    /// Initialised explicitly: a nested case's default constructor is not usable here yet.
    std::variant<Running, Incompatible, Failed, Absent> value{Absent{}};

    /// Whether the alternative held is a `C`.
    template <typename C>
    bool is() const {
        return std::holds_alternative<C>(value);
    }

    /// Field-wise equality.
    bool operator==(const DaemonPresence&) const = default;
};

}  // namespace zendrova
