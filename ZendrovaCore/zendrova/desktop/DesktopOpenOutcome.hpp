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

enum class DesktopOpenOutcomeCase {
    open,
    selfPeer,
    noSession,
    directOnlyLocal,
    directOnlyRemote,
    refused,
    unreachable,
    protocolViolation,
    pairing,
    unrecognized,
    daemonIncompatible,
    transportLost,
};

template <>
struct RawTextTable<DesktopOpenOutcomeCase> {
    using enum DesktopOpenOutcomeCase;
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
    using Case = DesktopOpenOutcomeCase;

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

    std::string_view rawValue() const { return zendrova::rawValue(value); }

    /// The alternative held.
    Case value;

    /// Field-wise equality.
    bool operator==(const DesktopOpenOutcome&) const = default;
};

}  // namespace zendrova
