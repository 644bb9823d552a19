#pragma once

#include <filesystem>
#include <optional>
#include <variant>

namespace zendrova {

// What the uninstall will do about the agent helper.
struct UninstallPlan {
    // A helper exists but could not be used or is too old (with the highest version seen).
    struct Unusable {
        std::optional<int> highestVersion;
        bool operator==(const Unusable&) const = default;
    };
    // There is no helper.
    struct NotFound {
        bool operator==(const NotFound&) const = default;
    };
    using HelperSkip = std::variant<Unusable, NotFound>;

    std::optional<std::filesystem::path> helper;
    bool force = false;
    std::optional<HelperSkip> skipped;

    bool operator==(const UninstallPlan&) const = default;
};

}  // namespace zendrova
