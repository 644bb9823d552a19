#pragma once

#include <string>
#include <string_view>

namespace zendrova {

/// The host's desktop option, `virtual_display` in the [desktop] table of the configuration file.
/// It lives beside the configuration file access rather than with the desktop records because the
/// file layer reads and stores it and must not depend on the desktop subsystem.
struct DesktopHostSettings {
    /// The table that holds the option.
    static constexpr std::string_view sectionName = "desktop";
    /// The option's key in that table.
    static constexpr std::string_view virtualDisplayKey = "virtual_display";

    /// The `virtual_display` option: whether the host's desktop sharing uses a virtual display.

    bool virtualDisplay = false;


    /// Reads the first `virtual_display` entry of the first [desktop] section (quotes around the
    /// key are ignored); true exactly when its value is "true". No section or entry reads false.
    static DesktopHostSettings fromConfigText(std::string_view configText);

    /// The text with the option written into the first [desktop] section: its `virtual_display`
    /// line replaced, or a new line put right after the header; without such a section one is
    /// appended after a blank line. Every other byte stays as it was.
    std::string splice(std::string_view into) const;

    /// Field-wise equality.
    bool operator==(const DesktopHostSettings&) const = default;
};

}  // namespace zendrova
