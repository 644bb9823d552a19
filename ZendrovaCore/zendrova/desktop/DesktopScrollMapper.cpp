/*
 * Translates scroll events into steps by tracking in run_ which part of a scroll is under way.
 * Momentum events continue the scroll the fingers left open, so both parts share one began and one
 * ended step. After the fingers lift the end is held back until momentum finishes, another scroll
 * starts, or the caller calls settle() or cancel().
 */
#include "zendrova/desktop/DesktopScrollMapper.hpp"

namespace zendrova {

namespace {

using P = DesktopClientRecord::ScrollPhase;

constexpr DesktopScrollStep end{P::ended, 0, 0};

bool has(DesktopScrollMapper::Phases phases, DesktopScrollMapper::Phases bit) { return (phases & bit) != 0; }

}  // namespace

std::vector<DesktopScrollStep> DesktopScrollMapper::scroll(Phases phase, Phases momentumPhase, double deltaX,
                                                           double deltaY, bool precise) {
    // Precise deltas are divided by pixelsPerLine: 20 pixels become 2.5 lines.
    const double scale = precise ? 1.0 / pixelsPerLine : 1.0;
    const auto dx = static_cast<float>(deltaX * scale);
    const auto dy = static_cast<float>(deltaY * scale);
    const bool moved = dx != 0.0F || dy != 0.0F;
    const bool wasIdle = run_ == Run::idle;
    // Continues a running scroll, or opens one.
    const DesktopScrollStep step{wasIdle ? P::began : P::changed, dx, dy};

    std::vector<DesktopScrollStep> out;
    // A non-zero momentum phase decides alone; the gesture phase is then ignored.
    if (momentumPhase != 0) {
        // The closing bits are tested first, so an event that also carries changed still ends the
        // scroll. When idle it adds nothing, which avoids a second end after settle().
        if (has(momentumPhase, Phase::ended) || has(momentumPhase, Phase::cancelled)) {
            if (!wasIdle) {
                if (moved) {
                    out.push_back({P::changed, dx, dy});
                }
                out.push_back(end);
            }
            run_ = Run::idle;
        } else if (has(momentumPhase, Phase::began) || has(momentumPhase, Phase::changed)) {
            // Coming from awaitingMomentum this step is changed; if settle() has already closed
            // the scroll, it is began and opens a new one.
            out.push_back(step);
            run_ = Run::momentum;
        }
        return out;
    }

    if (phase == 0) {
        // A wheel without phases: every event is a whole scroll of its own.
        if (!wasIdle) {
            out.push_back(end);
        }
        out.push_back({P::began, dx, dy});
        out.push_back(end);
        run_ = Run::idle;
    } else if (has(phase, Phase::stationary) || has(phase, Phase::mayBegin)) {
        // Fingers resting on the pad: nothing to send yet.
    } else if (has(phase, Phase::began)) {
        // A scroll still open, perhaps awaiting momentum, is closed first so that two began steps
        // never follow each other without an end.
        if (!wasIdle) {
            out.push_back(end);
        }
        out.push_back({P::began, dx, dy});
        run_ = Run::tracking;
    } else if (has(phase, Phase::changed)) {
        out.push_back(step);
        run_ = Run::tracking;
    } else if (has(phase, Phase::ended)) {
        if (!wasIdle) {
            if (moved) {
                out.push_back({P::changed, dx, dy});
            }
            // Momentum may follow; settle() ends the scroll if it does not.
            run_ = Run::awaitingMomentum;
        }
    } else if (has(phase, Phase::cancelled) && !wasIdle) {
        out.push_back({P::cancelled, 0, 0});
        run_ = Run::idle;
    }
    return out;
}

std::vector<DesktopScrollStep> DesktopScrollMapper::settle() {
    // If momentum or a new gesture has moved the state on by the time the timer fires, the scroll
    // must not be ended here.
    if (run_ != Run::awaitingMomentum) {
        return {};
    }
    run_ = Run::idle;
    return {end};
}

std::vector<DesktopScrollStep> DesktopScrollMapper::cancel() {
    if (run_ == Run::idle) {
        return {};
    }
    run_ = Run::idle;
    return {{P::cancelled, 0, 0}};
}

}  // namespace zendrova
