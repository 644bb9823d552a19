#pragma once

#include <optional>
#include <utility>

namespace zendrova {

/// Decides, when a configuration write finishes, what the interface keeps as its copy of the stored
/// value and which edit is still waiting to be written. Pure; works for any value with equality.
struct ConfigWriteReconciler {
    /// What the interface holds once a write has finished.
    template <typename Value>
    struct Completion {
        Value cached;                 ///< the stored value as the write left it
        std::optional<Value> pending; ///< the edit still to be written, if any
        /// Field-wise equality.
        bool operator==(const Completion&) const = default;
    };

    /// The edit still pending after `submitted` was written while the working copy is `current`.
    template <typename Value>
    static std::optional<Value> remainingPending(const std::optional<Value>& current,
                                                 const std::optional<Value>& submitted) {
        if (!submitted) {
            return current;  ///< nothing was written: whatever was pending stays pending
        }
        if (!current || *current == *submitted) {
            return std::nullopt;
        }
        return current;  ///< edited again after it was submitted
    }

    /// The outcome of a finished write of `submitted`, which stored `effective`, while the working
    /// copy is `current`.
    template <typename Value>
    static Completion<Value> completedWrite(const std::optional<Value>& current, const std::optional<Value>& submitted,
                                            Value effective) {
        return {std::move(effective), remainingPending(current, submitted)};
    }
};

}  // namespace zendrova
