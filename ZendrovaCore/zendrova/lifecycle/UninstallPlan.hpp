#pragma once

#include "zendrova/lifecycle/AgentHelperLocation.hpp"

#include <filesystem>
#include <optional>
#include <variant>

namespace zendrova {

/// What the uninstall will do about the agent helper.
struct UninstallPlan {
    /// A helper exists but could not be used or is too old (with the highest version seen), or
    /// there is no helper: the locator's own findings.
    using Unusable = AgentHelperLocation::Unusable;
    using NotFound = AgentHelperLocation::NotFound;
    using HelperSkip = std::variant<Unusable, NotFound>;

    std::optional<std::filesystem::path> helper;
    bool force = false;
    std::optional<HelperSkip> skipped;

    /// Field-wise equality.
    bool operator==(const UninstallPlan&) const = default;
};

}  // namespace zendrova
