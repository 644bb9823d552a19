#pragma once

#include <cstdint>

namespace zendrova {

/// Decides what happens to the system's pinch gesture while the viewer shows a remote screen:
/// forwarded to the host, kept from the local system, or both, and when the host must be told
/// to abandon a pinch it had begun.
class DesktopSystemPinchRouter {
public:
    /// The gesture phases the router is fed.
    using Phases = std::uint64_t;
    /// The phase values.
    struct Phase {
        static constexpr Phases began = 1;      ///< the pinch started
        static constexpr Phases changed = 2;    ///< the pinch moved
        static constexpr Phases ended = 4;      ///< the pinch finished
        static constexpr Phases cancelled = 8;  ///< the system abandoned the pinch
    };

    /// What to do with one pinch event.
    struct Decision {
        bool forward = false;             ///< send it to the host
        bool suppress = false;            ///< keep it from the local system
        bool cancelRemote = false;        ///< tell the host to abandon the pinch it had begun
        bool neutralizeTerminal = false;  ///< make the ending event harmless locally
        /// Field-wise equality.
        bool operator==(const Decision&) const = default;
    };

    /// The system event fields that identify the pinch and its companion event.
    static bool isPinch(std::int64_t kind, std::int64_t selector, std::int64_t subtype, std::int64_t axis,
                        std::int64_t sourcePID);
    /// Whether the event fields identify the companion event that follows a pinch event.
    static bool isCompanion(std::int64_t kind, std::int64_t selector, std::int64_t subtype, std::int64_t sourcePID);

    /// Decides for one pinch event of `phase`; `enabled` is whether pinches are forwarded now,
    /// `modernWindowServer` whether the system needs the ending event neutralised.
    Decision route(Phases phase, bool enabled, bool modernWindowServer);

    /// Stops forwarding; returns whether it was forwarding.
    bool suspend();
    /// A gesture starts that the viewer does not capture; returns whether it was forwarding.
    bool beginUncapturedGesture();
    /// Whether a companion event belongs to this pinch; consumes the pending companion.
    bool companion();

    /// Whether the viewer took the current pinch over from the local system.
    bool ownsGesture() const { return ownsGesture_; }
    /// Whether the current pinch is being sent to the host.
    bool forwarding() const { return forwarding_; }
    /// Whether a companion event is still expected for the pinch.
    bool companionPending() const { return companionPending_; }

private:
    bool ownsGesture_ = false;
    bool forwarding_ = false;
    bool companionPending_ = false;
};

}  // namespace zendrova
