#pragma once

#include "zendrova/desktop/DesktopClientRecord.hpp"

#include <cstdint>
#include <vector>

namespace zendrova {

/// One scroll record's phase and deltas, in lines.
struct DesktopScrollStep {
    /// Where the scroll stands.
    DesktopClientRecord::ScrollPhase phase = DesktopClientRecord::ScrollPhase::began;
    float dx = 0;  ///< horizontal lines
    float dy = 0;  ///< vertical lines
    /// Field-wise equality.
    bool operator==(const DesktopScrollStep&) const = default;
};

/// Turns the platform's phased scroll events (gesture, then optional momentum) into one clean
/// began / changed... / ended sequence per scroll.
class DesktopScrollMapper {
public:
    /// The platform's scroll phase bits.
    using Phases = std::uint64_t;
    /// The bits of Phases.
    struct Phase {
        static constexpr Phases began = 1;        ///< the scroll began
        static constexpr Phases stationary = 2;   ///< fingers rest without moving
        static constexpr Phases changed = 4;      ///< the scroll moved
        static constexpr Phases ended = 8;        ///< fingers lifted
        static constexpr Phases cancelled = 16;   ///< the system abandoned the scroll
        static constexpr Phases mayBegin = 32;    ///< fingers touched; a scroll may follow
    };

    /// Where the mapper stands between events.
    enum class Run {
        idle,              ///< no scroll in progress
        tracking,          ///< the fingers' scroll is running
        awaitingMomentum,  ///< the fingers lifted; momentum may follow until settle()
        momentum           ///< momentum events are running
    };

    /// The pixels of a precise delta that make one line.
    static constexpr double pixelsPerLine = 8.0;

    /// `precise` deltas are in pixels and become lines; others are already lines.
    std::vector<DesktopScrollStep> scroll(Phases phase, Phases momentumPhase, double deltaX, double deltaY,
                                          bool precise);
    /// The caller's timer fired after an end with no momentum following it.
    std::vector<DesktopScrollStep> settle();
    /// Ends a scroll in progress with a cancelled step; nothing when idle.
    std::vector<DesktopScrollStep> cancel();

    /// Where the mapper stands.
    Run run() const { return run_; }
    /// Whether a scroll is in progress (not idle).
    bool isActive() const { return run_ != Run::idle; }
    /// Whether the fingers lifted and the caller's settle timer is due.
    bool isAwaitingMomentum() const { return run_ == Run::awaitingMomentum; }

private:
    Run run_ = Run::idle;
};

}  // namespace zendrova
