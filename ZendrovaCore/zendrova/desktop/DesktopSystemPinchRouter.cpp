/*
 * Tracks one pinch at a time through three flags: whether the viewer owns it, whether the host is
 * receiving it, and whether a companion event is still due. route() settles ownership at began, so
 * a pinch that starts with forwarding off stays with the local system even if forwarding is
 * switched on midway. Losing forwarding does not give up ownership, so the remaining events are
 * still suppressed.
 */
#include "zendrova/desktop/DesktopSystemPinchRouter.hpp"

namespace zendrova {

namespace {

constexpr std::int64_t pinchEventKind = 30;
constexpr std::int64_t pinchSelector = 30;
constexpr std::int64_t pinchSubtype = 23;
constexpr std::int64_t companionEventKind = 29;
constexpr std::int64_t companionSelector = 29;
constexpr std::int64_t companionSubtype = 0;
constexpr std::int64_t systemSourcePID = 0;

}  // namespace

bool DesktopSystemPinchRouter::isPinch(std::int64_t kind, std::int64_t selector, std::int64_t subtype,
                                       std::int64_t axis, std::int64_t sourcePID) {
    return kind == pinchEventKind && selector == pinchSelector && subtype == pinchSubtype && axis >= 1 && axis <= 3 &&
           sourcePID == systemSourcePID;
}

bool DesktopSystemPinchRouter::isCompanion(std::int64_t kind, std::int64_t selector, std::int64_t subtype,
                                           std::int64_t sourcePID) {
    return kind == companionEventKind && selector == companionSelector && subtype == companionSubtype &&
           sourcePID == systemSourcePID;
}

DesktopSystemPinchRouter::Decision DesktopSystemPinchRouter::route(Phases phase, bool enabled, bool modernWindowServer) {
    Decision decision;
    if (phase == Phase::began) {
        decision.forward = enabled;
        decision.suppress = enabled;
        // Forwarding still set at a new start means the previous pinch never reached its end, so
        // the host has to drop it.
        decision.cancelRemote = forwarding_;
        ownsGesture_ = forwarding_ = companionPending_ = enabled;
        return decision;
    }
    if (!ownsGesture_) {
        return decision;
    }
    decision.suppress = true;
    // Forwarding switched off mid-gesture: the host must drop the pinch it had begun.
    const bool abandon = forwarding_ && !enabled;

    if (phase == Phase::changed) {
        if (abandon) {
            decision.cancelRemote = true;
            // Stays false until the next began, so switching forwarding back on midway cannot
            // resume a pinch the host has dropped.
            forwarding_ = false;
        } else {
            decision.forward = forwarding_;
        }
        companionPending_ = true;
    } else if (phase == Phase::ended || phase == Phase::cancelled) {
        decision.neutralizeTerminal = modernWindowServer;
        if (abandon) {
            decision.cancelRemote = true;
        } else {
            decision.forward = forwarding_;
        }
        // Ownership ends here, so on a system that needs no neutralising this flag alone lets
        // companion() claim the last companion event.
        companionPending_ = !modernWindowServer;
        ownsGesture_ = false;
        forwarding_ = false;
    } else {
        // A value outside the four phases, such as 0 or the combined bits 3, stops forwarding but
        // keeps ownership.
        decision.cancelRemote = forwarding_;
        forwarding_ = false;
        companionPending_ = true;
    }
    return decision;
}

bool DesktopSystemPinchRouter::suspend() {
    // Ownership is kept, so later events of this pinch are suppressed but no longer forwarded.
    const bool was = forwarding_;
    forwarding_ = false;
    return was;
}

bool DesktopSystemPinchRouter::beginUncapturedGesture() {
    const bool was = forwarding_;
    ownsGesture_ = forwarding_ = companionPending_ = false;
    return was;
}

bool DesktopSystemPinchRouter::companion() {
    // An owned pinch claims every companion, even when the pending flag was already consumed;
    // after its end at most one more is claimed.
    const bool belongs = companionPending_ || ownsGesture_;
    companionPending_ = false;
    return belongs;
}

}  // namespace zendrova
