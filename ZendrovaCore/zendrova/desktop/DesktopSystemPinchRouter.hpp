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
    struct Phase {
        static constexpr Phases began = 1;
        static constexpr Phases changed = 2;
        static constexpr Phases ended = 4;
        static constexpr Phases cancelled = 8;
    };

    struct Decision {
        bool forward = false;
        bool suppress = false;
        bool cancelRemote = false;
        bool neutralizeTerminal = false;
        /// Field-wise equality.
        bool operator==(const Decision&) const = default;
    };

    /// The system event fields that identify the pinch and its companion event.
    static bool isPinch(std::int64_t kind, std::int64_t selector, std::int64_t subtype, std::int64_t axis,
                        std::int64_t sourcePID);
    static bool isCompanion(std::int64_t kind, std::int64_t selector, std::int64_t subtype, std::int64_t sourcePID);

    Decision route(Phases phase, bool enabled, bool modernWindowServer);

    /// Stops forwarding; returns whether it was forwarding.
    bool suspend();
    /// A gesture starts that the viewer does not capture; returns whether it was forwarding.
    bool beginUncapturedGesture();
    /// Whether a companion event belongs to this pinch; consumes the pending companion.
    bool companion();

    bool ownsGesture() const { return ownsGesture_; }
    bool forwarding() const { return forwarding_; }
    bool companionPending() const { return companionPending_; }

private:
    bool ownsGesture_ = false;
    bool forwarding_ = false;
    bool companionPending_ = false;
};

}  // namespace zendrova
