/*
 * Decides from the link kind whether services are offered; `none` still permits them, while a
 * value outside the listed cases does not.
 */
#include "zendrova/control/LinkKind.hpp"

namespace zendrova {

bool LinkKind::permitsServices() const {
    switch (value()) {
        case Case::direct:
        case Case::lan:
        case Case::relayed:
        case Case::none:
            return true;
        case Case::needsUpgrade:
        case Case::other:
            return false;
    }
    return false;
}

}  // namespace zendrova
