#pragma once

#include <string>
#include <string_view>

namespace zendrova {

/// The conduit state a daemon reports. A state string this build does not know is kept
/// verbatim as `other`, so a newer daemon's states pass through unharmed.
class ClipboardSyncState {
public:
    /// The known states, and `other` for any state this build does not know.
    enum class Case { connecting, active, paused, unsupported, legacy, disabled, closed, other };

    /// Exact, case-sensitive match against the known wire strings; anything else is `other`.
    explicit ClipboardSyncState(std::string_view wire);

    /// The state "connecting".
    static ClipboardSyncState connecting() { return ClipboardSyncState(Case::connecting); }
    /// The state "active".
    static ClipboardSyncState active() { return ClipboardSyncState(Case::active); }
    /// The state "paused".
    static ClipboardSyncState paused() { return ClipboardSyncState(Case::paused); }
    /// The state "unsupported".
    static ClipboardSyncState unsupported() { return ClipboardSyncState(Case::unsupported); }
    /// The state "legacy".
    static ClipboardSyncState legacy() { return ClipboardSyncState(Case::legacy); }
    /// The state "disabled".
    static ClipboardSyncState disabled() { return ClipboardSyncState(Case::disabled); }
    /// The state "closed".
    static ClipboardSyncState closed() { return ClipboardSyncState(Case::closed); }

    /// The state; `other` for a state this build does not know.
    Case value() const { return value_; }
    /// Whether the state is `value`.
    bool is(Case value) const { return value_ == value; }

    /// The wire string: the known text, or the unknown string as it came.
    std::string_view wire() const;

    /// Two `other` states are equal when their strings are.
    bool operator==(const ClipboardSyncState&) const = default;

private:
    explicit ClipboardSyncState(Case value) : value_(value) {}

    Case value_;
    std::string other_;  ///< only for Case::other
};

}  // namespace zendrova
