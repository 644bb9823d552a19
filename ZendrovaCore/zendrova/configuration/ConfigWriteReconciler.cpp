/*
 * Merges a finished write into the current settings: rendezvous endpoints still equal to the
 * submitted ones take the effective value, while later edits and all other fields stay.
 */
#include "zendrova/configuration/ConfigWriteReconciler.hpp"

#include "zendrova/configuration/PeerSettings.hpp"

namespace zendrova {

PeerSettings PeerSettings::reconcilingConfigWrite(const PeerSettings& submitted,
                                                  const PeerSettings& effective) const {
    PeerSettings reconciled = *this;
    if (rendezvousEndpoints == submitted.rendezvousEndpoints) {
        reconciled.rendezvousEndpoints = effective.rendezvousEndpoints;
    }
    return reconciled;
}

}  // namespace zendrova
