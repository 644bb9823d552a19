#pragma once

namespace zendrova {

/// Which way outgoing scroll deltas point.
struct DesktopScrollDirection {
    /// The factor for outgoing scroll deltas: -1 when exactly one of the two inversions applies.
    static constexpr float wireSign(bool directionInvertedFromDevice, bool natural) {
        return directionInvertedFromDevice != natural ? -1.0F : 1.0F;
    }
};

}  // namespace zendrova
