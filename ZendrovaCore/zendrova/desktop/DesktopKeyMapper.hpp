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
    bool down = false;
    std::uint16_t modifiers = 0;  ///< wire modifier bits
    bool isRepeat = false;
    /// Field-wise equality.
    bool operator==(const DesktopKeyEvent&) const = default;
};

/// Turns the platform's key and modifier events into key records, tracking which keys are held
/// so that every key that went down also goes up on the host.
class DesktopKeyMapper {
public:
    /// The platform's modifier flags (an unsigned machine word).
    using Flags = std::uint64_t;
    struct Flag {
        static constexpr Flags capsLock = 0x10000;
        static constexpr Flags shift = 0x20000;
        static constexpr Flags control = 0x40000;
        static constexpr Flags option = 0x80000;
        static constexpr Flags command = 0x100000;
        static constexpr Flags function = 0x800000;
    };

    /// The platform's virtual key codes this mapper treats specially.
    struct KeyCode {
        static constexpr std::uint16_t rightCommand = 54;
        static constexpr std::uint16_t leftCommand = 55;
        static constexpr std::uint16_t leftShift = 56;
        static constexpr std::uint16_t capsLock = 57;
        static constexpr std::uint16_t leftOption = 58;
        static constexpr std::uint16_t leftControl = 59;
        static constexpr std::uint16_t rightShift = 60;
        static constexpr std::uint16_t rightOption = 61;
        static constexpr std::uint16_t rightControl = 62;
        static constexpr std::uint16_t function = 63;
        static constexpr std::uint16_t escape = 53;
    };

    /// Modifier bits of a key record.
    struct Wire {
        static constexpr std::uint16_t shift = 1;
        static constexpr std::uint16_t control = 2;
        static constexpr std::uint16_t option = 4;
        static constexpr std::uint16_t command = 8;
        static constexpr std::uint16_t capsLock = 16;
        static constexpr std::uint16_t function = 32;
    };

    explicit DesktopKeyMapper(bool forwardsCommand);

    std::optional<DesktopKeyEvent> keyDown(std::uint16_t keyCode, Flags flags, bool isRepeat);
    std::optional<DesktopKeyEvent> keyUp(std::uint16_t keyCode, Flags flags);
    std::vector<DesktopKeyEvent> flagsChanged(std::uint16_t keyCode, Flags flags);
    /// Releases everything held, for when the viewer loses the keyboard.
    std::vector<DesktopKeyEvent> releaseAll();

    std::set<std::uint16_t> heldKeycodes() const;
    bool hasHeldKeys() const { return !heldKeys_.empty(); }

    bool forwardsCommand() const { return forwardsCommand_; }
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
