#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace zendrova {

/// The fields of a `key` record apart from its sequence number, which the caller adds.
struct DesktopKeyEvent {
    std::uint16_t keycode = 0;  ///< the platform key code, sent unchanged
    bool down = false;            ///< pressed, else released
    std::uint16_t modifiers = 0;  ///< wire modifier bits
    bool isRepeat = false;        ///< an automatic repeat of a held key
    /// Field-wise equality.
    bool operator==(const DesktopKeyEvent&) const = default;
};

/// Turns the platform's key and modifier events into key records, tracking which keys are held
/// so that every key that went down also goes up on the host.
class DesktopKeyMapper {
public:
    /// The platform's modifier flags (an unsigned machine word).
    using Flags = std::uint64_t;
    /// The bits of Flags this mapper reads.
    struct Flag {
        static constexpr Flags capsLock = 0x10000;   ///< caps lock is on
        static constexpr Flags shift = 0x20000;      ///< a shift key is down
        static constexpr Flags control = 0x40000;    ///< a control key is down
        static constexpr Flags option = 0x80000;     ///< an option key is down
        static constexpr Flags command = 0x100000;   ///< a command key is down
        static constexpr Flags function = 0x800000;  ///< function is down; also set for arrow keys
    };

    /// The platform's virtual key codes this mapper treats specially.
    struct KeyCode {
        static constexpr std::uint16_t rightCommand = 54;  ///< right command
        static constexpr std::uint16_t leftCommand = 55;   ///< left command
        static constexpr std::uint16_t leftShift = 56;     ///< left shift
        static constexpr std::uint16_t capsLock = 57;      ///< caps lock
        static constexpr std::uint16_t leftOption = 58;    ///< left option
        static constexpr std::uint16_t leftControl = 59;   ///< left control
        static constexpr std::uint16_t rightShift = 60;    ///< right shift
        static constexpr std::uint16_t rightOption = 61;   ///< right option
        static constexpr std::uint16_t rightControl = 62;  ///< right control
        static constexpr std::uint16_t function = 63;      ///< function
        static constexpr std::uint16_t escape = 53;        ///< escape
    };

    /// Modifier bits of a key record.
    struct Wire {
        static constexpr std::uint16_t shift = 1;      ///< shift
        static constexpr std::uint16_t control = 2;    ///< control
        static constexpr std::uint16_t option = 4;     ///< option
        static constexpr std::uint16_t command = 8;    ///< command
        static constexpr std::uint16_t capsLock = 16;  ///< caps lock
        static constexpr std::uint16_t function = 32;  ///< function
    };

    /// `forwardsCommand`: whether command shortcuts go to the host rather than staying local.
    explicit DesktopKeyMapper(bool forwardsCommand);

    /// The press of a non-modifier key; absent for modifier, caps lock and function keys, and for a
    /// command shortcut while command is not forwarded.
    std::optional<DesktopKeyEvent> keyDown(std::uint16_t keyCode, Flags flags, bool isRepeat);
    /// The release of a key this mapper sent down; absent for any other.
    std::optional<DesktopKeyEvent> keyUp(std::uint16_t keyCode, Flags flags);
    /// The presses and releases a change of the modifier flags means. When command goes up,
    /// every held non-modifier key is released first: the platform sends no key-up for keys
    /// released while command was down.
    std::vector<DesktopKeyEvent> flagsChanged(std::uint16_t keyCode, Flags flags);
    /// Releases everything held, for when the viewer loses the keyboard.
    std::vector<DesktopKeyEvent> releaseAll();

    /// The key codes sent down and not yet up, modifiers included.
    std::set<std::uint16_t> heldKeycodes() const;
    /// Whether any key is held on the host.
    bool hasHeldKeys() const { return !heldKeys_.empty(); }

    /// Whether command shortcuts go to the host.
    bool forwardsCommand() const { return forwardsCommand_; }
    /// Sets whether command shortcuts go to the host, from the next event on.
    void setForwardsCommand(bool forwards) { forwardsCommand_ = forwards; }

    /// Every wire bit whose platform flag is present, with no filtering.
    static std::uint16_t wireModifiers(Flags flags);

private:
    std::uint16_t modifiers(Flags flags) const;
    /// Releases held non-modifier keys in ascending key-code order, each with `modifiers`.
    void releaseHeldKeys(std::uint16_t modifiers, std::vector<DesktopKeyEvent>& out);

    bool forwardsCommand_;
    /// Key code -> true for a held modifier key, false for any other held key.
    std::map<std::uint16_t, bool> heldKeys_;
    bool functionHeld_ = false;
    bool commandFlag_ = false;
};

}  // namespace zendrova
