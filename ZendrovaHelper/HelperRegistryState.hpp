#pragma once

#include <cstdint>

namespace zendrova {

// The outcome of admitting an "openTun".
enum class OpenTunAdmission { admitted, refusedDraining };

// The helper's only shared runtime state: how many "openTun" requests are in flight, and whether
// a retirement was accepted. A plain value; the service guards it with its state lock.
class HelperRegistryState {
public:
    OpenTunAdmission admitOpenTun();
    void endOpenTun();
    bool hasInFlightOpenTun() const { return inFlightOpenTun_ > 0; }
    // Starts draining when nothing is in flight; true when it did.
    bool retireIfIdle();

    bool isDraining() const { return isDraining_; }

    bool operator==(const HelperRegistryState&) const = default;

private:
    std::int64_t inFlightOpenTun_ = 0;
    bool isDraining_ = false;
};

}  // namespace zendrova
