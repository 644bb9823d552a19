#pragma once

#include "zendrova/common/RawText.hpp"
#include "zendrova/control/ControlResponse.hpp"
#include "zendrova/desktop/DesktopRefusalCode.hpp"

#include <array>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

namespace zendrova {

/// The ways an attempt to open a desktop connection can end.
enum class DesktopOpenOutcomeCase {
    open,                ///< the connection is open
    selfPeer,            ///< refused: the peer is this machine
    noSession,           ///< refused: no session to the peer
    directOnlyLocal,     ///< refused: this side allows only direct links
    directOnlyRemote,    ///< refused: the peer allows only direct links
    refused,             ///< refused, no more said
    unreachable,         ///< refused: the peer could not be reached
    protocolViolation,   ///< refused as a protocol violation
    pairing,             ///< refused over the pairing string
    unrecognized,        ///< a final reply this application does not know
    daemonIncompatible,  ///< the daemon speaks a different protocol
    transportLost,       ///< the connection to the daemon failed
};

template <>
/// The raw texts of the outcomes.
struct RawTextTable<DesktopOpenOutcomeCase> {
    using enum DesktopOpenOutcomeCase;
    /// Each outcome with its text.
    static constexpr std::array<std::pair<DesktopOpenOutcomeCase, std::string_view>, 12> entries{{
        {open, "open"},
        {selfPeer, "selfPeer"},
        {noSession, "noSession"},
        {directOnlyLocal, "directOnlyLocal"},
        {directOnlyRemote, "directOnlyRemote"},
        {refused, "refused"},
        {unreachable, "unreachable"},
        {protocolViolation, "protocolViolation"},
        {pairing, "pairing"},
        {unrecognized, "unrecognized"},
        {daemonIncompatible, "daemonIncompatible"},
        {transportLost, "transportLost"},
    }};
};

/// How an attempt to open a desktop connection ended.
struct DesktopOpenOutcome {
    /// The outcomes a value can hold.
    using Case = DesktopOpenOutcomeCase;

    /// The outcome `known`.
    constexpr DesktopOpenOutcome(Case known) : value(known) {}  // NOLINT: a case is a value
    /// The outcome named like the refusal code.
    explicit DesktopOpenOutcome(DesktopRefusalCode code);

    /// The outcome of the daemon's reply to a desktop request; absent for a reply that is not
    /// final (an "info" line).
    static std::optional<DesktopOpenOutcome> classify(const ControlResponse& reply);
    /// The outcome of a failure to connect or open: a daemon that speaks differently is
    /// incompatible, anything else lost the transport.
    static DesktopOpenOutcome classify(const std::exception& error);

    /// Whether the application tries again by itself.
    bool retriesAutomatically() const;

    /// The raw text of this case.
    std::string_view rawValue() const { return zendrova::rawValue(value); }

    /// The alternative held.
    Case value;

    /// Field-wise equality.
    bool operator==(const DesktopOpenOutcome&) const = default;
};

}  // namespace zendrova
