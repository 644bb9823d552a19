/*
 * Sorts the end of an attempt to open a desktop connection into one outcome, starting either from
 * a decoded reply or from a caught exception. A refusal takes two steps: its text becomes a
 * DesktopRefusalCode, and a switch turns that into an outcome. The retry decision depends on the
 * stored case alone.
 */
#include "zendrova/desktop/DesktopOpenOutcome.hpp"

#include "zendrova/common/Overloaded.hpp"
#include "zendrova/control/ControlError.hpp"

namespace zendrova {

namespace {

DesktopOpenOutcomeCase outcomeFor(DesktopRefusalCode code) {
    switch (code) {
    case DesktopRefusalCode::selfPeer: return DesktopOpenOutcomeCase::selfPeer;
    case DesktopRefusalCode::noSession: return DesktopOpenOutcomeCase::noSession;
    case DesktopRefusalCode::directOnlyLocal: return DesktopOpenOutcomeCase::directOnlyLocal;
    case DesktopRefusalCode::directOnlyRemote: return DesktopOpenOutcomeCase::directOnlyRemote;
    case DesktopRefusalCode::refused: return DesktopOpenOutcomeCase::refused;
    case DesktopRefusalCode::unreachable: return DesktopOpenOutcomeCase::unreachable;
    case DesktopRefusalCode::protocolViolation: return DesktopOpenOutcomeCase::protocolViolation;
    case DesktopRefusalCode::pairing: return DesktopOpenOutcomeCase::pairing;
    }
    // Reached only by a value outside the enumerators, since each of those returns above; with no
    // default label the compiler can warn when a code is added.
    return DesktopOpenOutcomeCase::unrecognized;
}

}  // namespace

DesktopOpenOutcome::DesktopOpenOutcome(DesktopRefusalCode code) : value(outcomeFor(code)) {}

std::optional<DesktopOpenOutcome> DesktopOpenOutcome::classify(const ControlResponse& reply) {
    using R = ControlResponse;
    // A lambda with an exact type wins over the generic one, so only reply kinds not named here
    // become daemonIncompatible.
    return std::visit(
        Overloaded{
            [](const R::Ok&) -> std::optional<DesktopOpenOutcome> { return Case::open; },
            [](const R::Info&) -> std::optional<DesktopOpenOutcome> { return std::nullopt; },
            [](const R::DesktopRefused& refusal) -> std::optional<DesktopOpenOutcome> {
                // A refusal without a code and one whose text is not in the table both end as
                // unrecognized, while "no_session" gives noSession.
                const auto code = refusal.code ? fromRaw<DesktopRefusalCode>(*refusal.code) : std::nullopt;
                return code ? DesktopOpenOutcome(*code) : DesktopOpenOutcome(Case::unrecognized);
            },
            [](const auto&) -> std::optional<DesktopOpenOutcome> { return Case::daemonIncompatible; },
        },
        reply.value);
}

DesktopOpenOutcome DesktopOpenOutcome::classify(const std::exception& error) {
    const auto* control = dynamic_cast<const ControlError*>(&error);
    if (control == nullptr) {
        return Case::transportLost;
    }
    return control->daemonAnswered() ? Case::daemonIncompatible : Case::transportLost;
}

bool DesktopOpenOutcome::retriesAutomatically() const {
    return value == Case::noSession || value == Case::unreachable || value == Case::transportLost;
}

}  // namespace zendrova
