#pragma once

#include <filesystem>
#include <optional>
#include <variant>

namespace zendrova {

/// Which agent helper copy to use, if any.
struct AgentHelperLocation {
    /// A usable copy.
    struct Found {
        std::filesystem::path location;  ///< where the copy is
        int version = 0;  ///< the version it reported
        /// Field-wise equality.
        bool operator==(const Found&) const = default;
    };
    /// Copies exist but none is usable: none ran, or all are too old.
    struct Unusable {
        std::optional<int> highestVersion;  ///< the highest version a copy reported, if any ran
        /// Field-wise equality.
        bool operator==(const Unusable&) const = default;
    };
    /// No copy exists.
    struct NotFound {
        /// Field-wise equality.
        bool operator==(const NotFound&) const = default;
    };

    /// The outcome.
    std::variant<Found, Unusable, NotFound> value;

    /// Field-wise equality.
    bool operator==(const AgentHelperLocation&) const = default;
};

}  // namespace zendrova
