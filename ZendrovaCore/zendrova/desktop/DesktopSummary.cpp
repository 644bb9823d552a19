/*
 * Maps a sharing state to its explanatory note; a state counts as actionable exactly when it has
 * one.
 */
#include "zendrova/desktop/DesktopSummary.hpp"

namespace zendrova {

std::optional<std::string_view> note(DesktopSummary summary) {
    switch (summary) {
    case DesktopSummary::rootDaemon:
        return DesktopSummaryNote::rootDaemon;
    case DesktopSummary::screenRecordingMissing:
        return DesktopSummaryNote::screenRecordingMissing;
    case DesktopSummary::restartRequired:
        return DesktopSummaryNote::restartRequired;
    case DesktopSummary::viewOnly:
        return DesktopSummaryNote::viewOnly;
    // Listed by name instead of a default, so the compiler can warn when a new state is left out.
    case DesktopSummary::off:
    case DesktopSummary::ready:
        break;
    }
    return std::nullopt;
}

bool isActionable(DesktopSummary summary) { return note(summary).has_value(); }

}  // namespace zendrova
