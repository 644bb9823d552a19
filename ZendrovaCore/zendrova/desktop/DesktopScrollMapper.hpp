#pragma once

#include "zendrova/desktop/DesktopClientRecord.hpp"

#include <cstdint>
#include <vector>

namespace zendrova {

/// One scroll record's phase and deltas, in lines.
struct DesktopScrollStep {
    DesktopClientRecord::ScrollPhase phase = DesktopClientRecord::ScrollPhase::began;
    float dx = 0;
    float dy = 0;
    /// Field-wise equality.
    bool operator==(const DesktopScrollStep&) const = default;
};

/// Turns the platform's phased scroll events (gesture, then optional momentum) into one clean
/// began / changed... / ended sequence per scroll.
class DesktopScrollMapper {
public:
    /// The platform's scroll phase bits.
    using Phases = std::uint64_t;
    struct Phase {
        static constexpr Phases began = 1;
        static constexpr Phases stationary = 2;
        static constexpr Phases changed = 4;
        static constexpr Phases ended = 8;
        static constexpr Phases cancelled = 16;
        static constexpr Phases mayBegin = 32;
    };

    enum class Run { idle, tracking, awaitingMomentum, momentum };

    static constexpr double pixelsPerLine = 8.0;

    /// `precise` deltas are in pixels and become lines; others are already lines.
    std::vector<DesktopScrollStep> scroll(Phases phase, Phases momentumPhase, double deltaX, double deltaY,
                                          bool precise);
    /// The caller's timer fired after an end with no momentum following it.
    std::vector<DesktopScrollStep> settle();
    std::vector<DesktopScrollStep> cancel();

    Run run() const { return run_; }
    bool isActive() const { return run_ != Run::idle; }
    bool isAwaitingMomentum() const { return run_ == Run::awaitingMomentum; }

private:
    Run run_ = Run::idle;
};

}  // namespace zendrova
