#pragma once

#include <filesystem>
#include <optional>
#include <variant>

namespace zendrova {

/// Which agent helper copy to use, if any.
struct AgentHelperLocation {
    struct Found {
        std::filesystem::path location;
        int version = 0;
        /// Field-wise equality.
        bool operator==(const Found&) const = default;
    };
    /// Copies exist but none is usable: none ran, or all are too old.
    struct Unusable {
        std::optional<int> highestVersion;
        /// Field-wise equality.
        bool operator==(const Unusable&) const = default;
    };
    struct NotFound {
        /// Field-wise equality.
        bool operator==(const NotFound&) const = default;
    };

    std::variant<Found, Unusable, NotFound> value;

    /// Field-wise equality.
    bool operator==(const AgentHelperLocation&) const = default;
};

}  // namespace zendrova
