#pragma once

#include "zendrova/desktop/DesktopKeyMapper.hpp"

namespace zendrova {

/// Recognises a tap of control and option together, with nothing else pressed in between.
class DesktopCaptureToggle {
public:
    /// The platform's modifier flags.
    using Flags = DesktopKeyMapper::Flags;

    /// True when the modifiers were just released after a clean control + option tap.
    bool flagsChanged(Flags flags);
    /// A key was pressed while modifiers were held: the tap no longer counts.
    void interrupted();

    /// Control and option alone are held down: releasing them now fires.
    bool armed() const { return armed_; }
    /// Another modifier or a key joined in since the modifiers went down: this tap will not fire.
    bool spoiled() const { return spoiled_; }
    /// The modifiers held now (shift, control, option, command, function; caps lock is ignored).
    Flags held() const { return held_; }

private:
    bool armed_ = false;
    bool spoiled_ = false;
    Flags held_ = 0;
};

}  // namespace zendrova
