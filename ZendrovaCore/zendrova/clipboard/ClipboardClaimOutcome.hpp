#pragma once

#include <exception>

namespace zendrova {

struct ControlResponse;

/// What became of claiming a daemon connection as a clipboard conduit.
struct ClipboardClaimOutcome {
    /// The outcomes.
    enum class Case {
        claimed,         ///< the daemon switched the connection to frames
        declined,        ///< the daemon answered, but not with a grant
        pairingRefused,  ///< the daemon does not know the pairing
        unavailable,     ///< no daemon to ask, or the conversation broke down
    };

    Case value = Case::unavailable;  ///< the outcome

    /// From the daemon's reply to the claim request.
    static ClipboardClaimOutcome classify(const ControlResponse& reply);
    /// From the failure of connecting or claiming: control failures that mean the daemon answered
    /// are `declined`, every other failure `unavailable`.
    static ClipboardClaimOutcome classify(const std::exception& error);

    /// Field-wise equality.
    bool operator==(const ClipboardClaimOutcome&) const = default;
    /// Whether the outcome is `other`.
    bool operator==(Case other) const { return value == other; }
};

}  // namespace zendrova
