/*
 * Sorts the result of a clipboard claim into one of four cases, with one overload for a daemon
 * reply and one for an exception. Both give declined when something answered without granting the
 * claim. Only the reply overload gives claimed or pairingRefused, and only the exception overload
 * gives unavailable.
 */
#include "clipboard/ClipboardClaimOutcome.hpp"

#include "common/Overloaded.hpp"
#include "control/ControlError.hpp"
#include "control/ControlResponse.hpp"
#include "desktop/DesktopRefusalCode.hpp"

namespace zendrova {

ClipboardClaimOutcome ClipboardClaimOutcome::classify(const ControlResponse& reply) {
    if (reply.is<ControlResponse::Ok>()) {
        return {Case::claimed};
    }
    // get_if yields null for other reply kinds, so the code is read only after the null check. A
    // refusal with a different code falls through to declined.
    if (const auto* refused = std::get_if<ControlResponse::DesktopRefused>(&reply.value);
        refused != nullptr && refused->code == rawValue(DesktopRefusalCode::pairing)) {
        return {Case::pairingRefused};
    }
    return {Case::declined};
}

ClipboardClaimOutcome ClipboardClaimOutcome::classify(const std::exception& error) {
    const auto* control = dynamic_cast<const ControlError*>(&error);
    if (control == nullptr) {
        return {Case::unavailable};
    }
    // There is no catch-all, so a new kind of ControlError does not compile until it is sorted
    // here. A version mismatch or malformed reply still counts as an answer.
    const auto answered = std::visit(
        Overloaded{
            [](const ControlError::ProtocolMismatch&) { return true; },
            [](const ControlError::Daemon&) { return true; },
            [](const ControlError::MalformedResponse&) { return true; },
            [](const ControlError::Transport&) { return false; },
            [](const ControlError::NotResponding&) { return false; },
            [](const ControlError::ConnectionClosed&) { return false; },
            [](const ControlError::TimedOut&) { return false; },
        },
        control->value());
    return {answered ? Case::declined : Case::unavailable};
}

}  // namespace zendrova
