/*
 * Sorts the result of a claim into an outcome, from either the reply received or the exception
 * thrown.
 */
#include "zendrova/clipboard/ClipboardClaimOutcome.hpp"

#include "zendrova/control/ControlError.hpp"
#include "zendrova/control/ControlResponse.hpp"
#include "zendrova/desktop/DesktopRefusalCode.hpp"

namespace zendrova {

ClipboardClaimOutcome ClipboardClaimOutcome::classify(const ControlResponse& reply) {
    if (reply.is<ControlResponse::Ok>()) {
        return {Case::claimed};
    }
    // Only the pairing code is singled out; a refusal with another code ends up declined.
    if (const auto* refused = std::get_if<ControlResponse::DesktopRefused>(&reply.value);
        refused != nullptr && refused->code == rawValue(DesktopRefusalCode::pairing)) {
        return {Case::pairingRefused};
    }
    return {Case::declined};
}

ClipboardClaimOutcome ClipboardClaimOutcome::classify(const std::exception& error) {
    const auto* control = dynamic_cast<const ControlError*>(&error);
    // An exception of another type cannot tell whether the daemon answered, so it counts as
    // unavailable.
    if (control == nullptr) {
        return {Case::unavailable};
    }
    return {control->daemonAnswered() ? Case::declined : Case::unavailable};
}

}  // namespace zendrova
