/*
 * Picks the display text for a state; the return after the switch gives a value outside the listed
 * cases the "Unknown" label too.
 */
#include "zendrova/control/DesktopVirtualDisplayStatus.hpp"

namespace zendrova {

std::string_view DesktopVirtualDisplayStatus::label() const {
    switch (value()) {
        case Case::off:
            return offLabel;
        case Case::on:
            return onLabel;
        case Case::waiting:
            return waitingLabel;
        case Case::unavailable:
            return unavailableLabel;
        case Case::other:
            return otherLabel;
    }
    return otherLabel;
}

}  // namespace zendrova
