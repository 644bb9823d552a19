#include "zendrova/desktop/DesktopCaptureToggle.hpp"

namespace zendrova {

namespace {

using Flag = DesktopKeyMapper::Flag;

// Caps lock is a state, not a key being held, so it neither arms nor spoils the tap.
constexpr DesktopKeyMapper::Flags relevant = Flag::shift | Flag::control | Flag::option | Flag::command | Flag::function;
constexpr DesktopKeyMapper::Flags tap = Flag::control | Flag::option;
constexpr DesktopKeyMapper::Flags spoilers = Flag::shift | Flag::command | Flag::function;

}  // namespace

bool DesktopCaptureToggle::flagsChanged(Flags flags) {
    const Flags h = flags & relevant;
    held_ = h;
    if (h != 0) {
        if ((flags & spoilers) != 0) {
            spoiled_ = true;
        }
        if (h == tap && !spoiled_) {
            armed_ = true;
        }
        return false;
    }
    const bool fire = armed_ && !spoiled_;
    armed_ = false;
    spoiled_ = false;
    return fire;
}

void DesktopCaptureToggle::interrupted() {
    if (held_ != 0) {
        spoiled_ = true;
    }
}

}  // namespace zendrova
