#pragma once

#include "zendrova/common/OpenEnumeration.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace zendrova {

enum class DesktopVirtualDisplayStatusCase : std::uint8_t { off, on, waiting, unavailable, other };

template <>
struct RawTextTable<DesktopVirtualDisplayStatusCase> {
    using enum DesktopVirtualDisplayStatusCase;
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

    static constexpr std::string_view offLabel = "Off";
    static constexpr std::string_view onLabel = "Active";
    static constexpr std::string_view waitingLabel = "Waiting";
    static constexpr std::string_view unavailableLabel = "Unavailable";
    static constexpr std::string_view otherLabel = "Unknown";

    std::string_view label() const;
};

}  // namespace zendrova
