#pragma once

#include "zendrova/common/OpenEnumeration.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace zendrova {

enum class DesktopVirtualDisplayStatusCase : std::uint8_t { off, on, waiting, unavailable, other };

template <>
/// The raw texts of the virtual display states.
struct RawTextTable<DesktopVirtualDisplayStatusCase> {
    using enum DesktopVirtualDisplayStatusCase;
    /// Each known case with its text.
    static constexpr std::array<std::pair<DesktopVirtualDisplayStatusCase, std::string_view>, 4> entries{{
        {off, "off"},
        {on, "on"},
        {waiting, "waiting"},
        {unavailable, "unavailable"},
    }};
};

/// The state of the virtual display a desktop host offers, as its daemon reports it.
struct DesktopVirtualDisplayStatus
    : OpenEnumeration<DesktopVirtualDisplayStatus, DesktopVirtualDisplayStatusCase> {
    using OpenEnumeration::OpenEnumeration;

    static constexpr std::string_view offLabel = "Off";  ///< the label of `off`
    static constexpr std::string_view onLabel = "Active";  ///< the label of `on`
    static constexpr std::string_view waitingLabel = "Waiting";  ///< the label of `waiting`
    /// The label of `unavailable`.
    static constexpr std::string_view unavailableLabel = "Unavailable";
    /// The label of any state this client does not know.
    static constexpr std::string_view otherLabel = "Unknown";

    /// The text shown to the user for this state.
    std::string_view label() const;
};

}  // namespace zendrova
