#pragma once

#include "zendrova/desktop/DesktopKeyMapper.hpp"

#include <cstdint>

namespace zendrova {

/// Control + command + F toggles full screen.
struct DesktopFullScreenShortcut {
    static constexpr std::uint16_t keyCode = 3;  ///< the platform key code of F

    /// Caps lock and function do not matter; shift and option must be up.
    static constexpr bool matches(std::uint16_t code, DesktopKeyMapper::Flags flags) {
        using Flag = DesktopKeyMapper::Flag;
        constexpr auto considered = Flag::shift | Flag::control | Flag::option | Flag::command;
        return code == keyCode && (flags & considered) == (Flag::control | Flag::command);
    }
};

}  // namespace zendrova
