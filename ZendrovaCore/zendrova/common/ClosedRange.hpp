#pragma once

namespace zendrova {

/// An inclusive range of values, both bounds accepted.
template <typename T>
struct ClosedRange {
    T lowerBound;  ///< the smallest value inside
    T upperBound;  ///< the largest value inside

    /// Whether `value` lies between the bounds, both included.
    constexpr bool contains(T value) const { return lowerBound <= value && value <= upperBound; }

    /// Field-wise equality.
    bool operator==(const ClosedRange&) const = default;
};

}  // namespace zendrova
