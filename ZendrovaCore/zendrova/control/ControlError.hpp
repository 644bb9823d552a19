#pragma once

#include "zendrova/common/Error.hpp"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace zendrova {

/// The failure of every operation on a daemon's control socket. The case is a value that
/// callers compare; what() is its summary.
class ControlError : public Error {
public:
    /// The daemon speaks another protocol version.
    struct ProtocolMismatch {
        std::uint32_t daemonVersion = 0;  ///< the version the daemon speaks
        /// Field-wise equality.
        bool operator==(const ProtocolMismatch&) const = default;
    };
    /// The socket itself failed; the message names the call and the system's reason.
    struct Transport {
        std::string message;  ///< the failed call and the system's reason
        /// Field-wise equality.
        bool operator==(const Transport&) const = default;
    };
    /// The daemon answered with its own error reply.
    struct Daemon {
        std::string message;  ///< the daemon's error message
        std::optional<std::int32_t> code;  ///< the daemon's error code, when it gave one
        /// Field-wise equality.
        bool operator==(const Daemon&) const = default;
    };
    /// Nothing listens on the socket: usually the daemon is not running.
    struct NotResponding {
        /// Field-wise equality.
        bool operator==(const NotResponding&) const = default;
    };
    /// The connection had been closed when the operation began.
    struct ConnectionClosed {
        /// Field-wise equality.
        bool operator==(const ConnectionClosed&) const = default;
    };
    /// A reply that is no usable answer; `detail` says what was wrong with it, for instance
    /// which key was missing.
    struct MalformedResponse {
        std::string detail;  ///< what was wrong with the reply
        /// Field-wise equality.
        bool operator==(const MalformedResponse&) const = default;
    };
    /// No reply within the client's time-out.
    struct TimedOut {
        /// Field-wise equality.
        bool operator==(const TimedOut&) const = default;
    };

    /// The alternatives a value can hold.
    using Case = std::variant<ProtocolMismatch, Transport, Daemon, NotResponding, ConnectionClosed,
                              MalformedResponse, TimedOut>;

    /// The start of a protocol mismatch's summary; the daemon's version and ")" follow.
    static constexpr std::string_view protocolMismatchPrefix = "protocol mismatch (daemon v";
    /// The summary of notResponding.
    static constexpr std::string_view notRespondingText = "daemon not responding";
    /// The summary of connectionClosed.
    static constexpr std::string_view connectionClosedText = "connection closed";
    /// The summary of malformedResponse.
    static constexpr std::string_view malformedResponseText = "malformed response";
    /// The summary of timedOut.
    static constexpr std::string_view timedOutText = "timed out";

    /// The error of `value`, with its summary as what().
    explicit ControlError(Case value);

    /// The daemon speaks version `daemonVersion`.
    static ControlError protocolMismatch(std::uint32_t daemonVersion) { return ControlError(ProtocolMismatch{daemonVersion}); }
    /// The socket failed as `message` says.
    static ControlError transport(std::string message) { return ControlError(Transport{std::move(message)}); }
    /// The daemon's error reply.
    static ControlError daemon(std::string message, std::optional<std::int32_t> code) {
        return ControlError(Daemon{std::move(message), code});
    }
    /// Nothing listens on the socket.
    static ControlError notResponding() { return ControlError(NotResponding{}); }
    /// The connection had been closed when the operation began.
    static ControlError connectionClosed() { return ControlError(ConnectionClosed{}); }
    /// A reply that is no usable answer, `detail` saying why.
    static ControlError malformedResponse(std::string detail = {}) {
        return ControlError(MalformedResponse{std::move(detail)});
    }
    /// No reply in time.
    static ControlError timedOut() { return ControlError(TimedOut{}); }

    /// The case.
    const Case& value() const { return value_; }
    /// Whether the alternative held is a `C`.
    template <typename C>
    bool is() const {
        return std::holds_alternative<C>(value_);
    }

    /// True when the daemon itself answered (with a refusal, an older protocol or a reply we could
    /// not read); false when the exchange never got an answer from it.
    bool daemonAnswered() const;

    /// The text users see: a fixed text per case, the message itself for transport and daemon.
    std::string summary() const { return what(); }

    /// The summary of `value`, as summary() gives it.
    static std::string summaryOf(const Case& value);

    /// Whether both hold the same case.
    bool operator==(const ControlError& other) const { return value_ == other.value_; }

private:
    Case value_;
};

}  // namespace zendrova
