#pragma once

#include "zendrova/desktop/DesktopKeyMapper.hpp"

#include <cstdint>

namespace zendrova {

/// Control + option + command + escape releases the captured input.
struct DesktopCaptureChord {
    /// The key code of escape.
    static constexpr std::uint16_t escapeKeyCode = DesktopKeyMapper::KeyCode::escape;

    /// Whether `keyCode` is escape with control, option and command all held; other flags do not
    /// matter.
    static constexpr bool matches(std::uint16_t keyCode, DesktopKeyMapper::Flags flags) {
        constexpr auto required =
            DesktopKeyMapper::Flag::control | DesktopKeyMapper::Flag::option | DesktopKeyMapper::Flag::command;
        return keyCode == escapeKeyCode && (flags & required) == required;
    }
};

}  // namespace zendrova
