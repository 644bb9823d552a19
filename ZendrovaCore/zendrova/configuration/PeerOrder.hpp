#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zendrova {

/// The user's arrangement of peer instances in the interface.
struct PeerOrder {
    /// The saved order restricted to `names`, then the names it does not mention, without duplicates.
    static std::vector<std::string> applying(const std::vector<std::string>& saved,
                                             const std::vector<std::string>& names);

    /// The full order to save after `moved` was dropped before (or, with `after`, behind) `target`;
    /// nothing when the move means nothing (onto itself, or either name not visible).
    static std::optional<std::vector<std::string>> moving(const std::string& moved, const std::string& target,
                                                          bool after, const std::vector<std::string>& visible,
                                                          const std::vector<std::string>& saved);
};

}  // namespace zendrova
