#pragma once

#include "zendrova/desktop/DesktopKeyMapper.hpp"

namespace zendrova {

/// Recognises a tap of control and option together, with nothing else pressed in between.
class DesktopCaptureToggle {
public:
    using Flags = DesktopKeyMapper::Flags;

    /// True when the modifiers were just released after a clean control + option tap.
    bool flagsChanged(Flags flags);
    /// A key was pressed while modifiers were held: the tap no longer counts.
    void interrupted();

    bool armed() const { return armed_; }
    bool spoiled() const { return spoiled_; }
    Flags held() const { return held_; }

private:
    bool armed_ = false;
    bool spoiled_ = false;
    Flags held_ = 0;
};

}  // namespace zendrova
