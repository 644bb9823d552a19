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
        std::uint32_t daemonVersion = 0;
        /// Field-wise equality.
        bool operator==(const ProtocolMismatch&) const = default;
    };
    /// The socket itself failed; the message names the call and the system's reason.
    struct Transport {
        std::string message;
        /// Field-wise equality.
        bool operator==(const Transport&) const = default;
    };
    /// The daemon answered with its own error reply.
    struct Daemon {
        std::string message;
        std::optional<std::int32_t> code;
        /// Field-wise equality.
        bool operator==(const Daemon&) const = default;
    };
    /// Nothing listens on the socket: usually the daemon is not running.
    struct NotResponding {
        /// Field-wise equality.
        bool operator==(const NotResponding&) const = default;
    };
    struct ConnectionClosed {
        /// Field-wise equality.
        bool operator==(const ConnectionClosed&) const = default;
    };
    /// A reply that is no usable answer; `detail` says what was wrong with it, for instance
    /// which key was missing.
    struct MalformedResponse {
        std::string detail;
        /// Field-wise equality.
        bool operator==(const MalformedResponse&) const = default;
    };
    struct TimedOut {
        /// Field-wise equality.
        bool operator==(const TimedOut&) const = default;
    };

    /// The alternatives a value can hold.
    using Case = std::variant<ProtocolMismatch, Transport, Daemon, NotResponding, ConnectionClosed,
                              MalformedResponse, TimedOut>;

    static constexpr std::string_view protocolMismatchPrefix = "protocol mismatch (daemon v";
    static constexpr std::string_view notRespondingText = "daemon not responding";
    static constexpr std::string_view connectionClosedText = "connection closed";
    static constexpr std::string_view malformedResponseText = "malformed response";
    static constexpr std::string_view timedOutText = "timed out";

    explicit ControlError(Case value);

    static ControlError protocolMismatch(std::uint32_t daemonVersion) { return ControlError(ProtocolMismatch{daemonVersion}); }
    static ControlError transport(std::string message) { return ControlError(Transport{std::move(message)}); }
    static ControlError daemon(std::string message, std::optional<std::int32_t> code) {
        return ControlError(Daemon{std::move(message), code});
    }
    static ControlError notResponding() { return ControlError(NotResponding{}); }
    static ControlError connectionClosed() { return ControlError(ConnectionClosed{}); }
    static ControlError malformedResponse(std::string detail = {}) {
        return ControlError(MalformedResponse{std::move(detail)});
    }
    static ControlError timedOut() { return ControlError(TimedOut{}); }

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

    static std::string summaryOf(const Case& value);

    bool operator==(const ControlError& other) const { return value_ == other.value_; }

private:
    Case value_;
};

}  // namespace zendrova
