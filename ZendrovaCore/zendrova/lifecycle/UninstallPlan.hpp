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
    using NotFound = AgentHelperLocation::NotFound;  ///< no helper was found
    /// Why the helper is left out.
    using HelperSkip = std::variant<Unusable, NotFound>;

    std::optional<std::filesystem::path> helper;  ///< the helper to run; absent when it is skipped
    bool force = false;                           ///< run it even though it reported blockers
    std::optional<HelperSkip> skipped;            ///< why there is no helper to run, if so

    /// Field-wise equality.
    bool operator==(const UninstallPlan&) const = default;
};

}  // namespace zendrova
