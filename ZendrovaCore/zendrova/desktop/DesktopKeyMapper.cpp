/*
 * Translates platform key events into key records, using a map of keys whose press was sent to
 * decide which releases are due. Ordinary keys enter through keyDown and leave through keyUp,
 * while modifier keys do both through flagsChanged. The last command flag seen is kept as well,
 * because the moment command goes up is when flagsChanged must release the ordinary keys still in
 * the map. releaseAll empties the map and resets the flags.
 */
#include "zendrova/desktop/DesktopKeyMapper.hpp"

#include <utility>

namespace zendrova {

namespace {

using Flags = DesktopKeyMapper::Flags;
using Flag = DesktopKeyMapper::Flag;
using Wire = DesktopKeyMapper::Wire;
using KeyCode = DesktopKeyMapper::KeyCode;

// Modifier keys and the wire bit each one holds down.
const std::map<std::uint16_t, std::uint16_t>& modifierKeys() {
    static const std::map<std::uint16_t, std::uint16_t> table{
        {KeyCode::leftShift, Wire::shift},     {KeyCode::rightShift, Wire::shift},
        {KeyCode::leftControl, Wire::control}, {KeyCode::rightControl, Wire::control},
        {KeyCode::leftOption, Wire::option},   {KeyCode::rightOption, Wire::option},
        {KeyCode::leftCommand, Wire::command}, {KeyCode::rightCommand, Wire::command},
    };
    return table;
}

std::optional<std::uint16_t> modifierBit(std::uint16_t keyCode) {
    const auto found = modifierKeys().find(keyCode);
    if (found == modifierKeys().end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace

DesktopKeyMapper::DesktopKeyMapper(bool forwardsCommand) : forwardsCommand_(forwardsCommand) {}

std::uint16_t DesktopKeyMapper::wireModifiers(Flags flags) {
    static constexpr std::pair<Flags, std::uint16_t> bits[]{
        {Flag::shift, Wire::shift},       {Flag::control, Wire::control},   {Flag::option, Wire::option},
        {Flag::command, Wire::command},   {Flag::capsLock, Wire::capsLock}, {Flag::function, Wire::function},
    };
    std::uint16_t wire = 0;
    // Bits accumulate independently, so shift with command, 0x120000, becomes 1 | 8 = 9.
    for (const auto& [flag, bit] : bits) {
        if ((flags & flag) != 0) {
            wire |= bit;
        }
    }
    return wire;
}

std::uint16_t DesktopKeyMapper::modifiers(Flags flags) const {
    std::uint16_t wire = wireModifiers(flags);
    // The platform also raises the function flag for arrow and function keys.
    if (!functionHeld_) {
        wire &= static_cast<std::uint16_t>(~Wire::function);
    }
    if (!forwardsCommand_) {
        wire &= static_cast<std::uint16_t>(~Wire::command);
    }
    return wire;
}

std::optional<DesktopKeyEvent> DesktopKeyMapper::keyDown(std::uint16_t keyCode, Flags flags, bool isRepeat) {
    // Recorded before the early returns, so flagsChanged notices command going up even after a
    // shortcut that stayed local.
    commandFlag_ = (flags & Flag::command) != 0;
    if (modifierBit(keyCode) || keyCode == KeyCode::capsLock || keyCode == KeyCode::function) {
        return std::nullopt;
    }
    if (commandFlag_ && !forwardsCommand_) {
        return std::nullopt;  // the shortcut stays local
    }
    // A repeat overwrites the same entry, so one release still ends the hold.
    heldKeys_[keyCode] = false;
    return DesktopKeyEvent{keyCode, true, modifiers(flags), isRepeat};
}

std::optional<DesktopKeyEvent> DesktopKeyMapper::keyUp(std::uint16_t keyCode, Flags flags) {
    // The map decides, not the flags: a key whose press was withheld, or that was already released
    // when command went up, yields no second release.
    if (heldKeys_.erase(keyCode) == 0) {
        return std::nullopt;
    }
    return DesktopKeyEvent{keyCode, false, modifiers(flags), false};
}

void DesktopKeyMapper::releaseHeldKeys(std::uint16_t modifiers, std::vector<DesktopKeyEvent>& out) {
    for (auto it = heldKeys_.begin(); it != heldKeys_.end();) {
        if (it->second) {
            ++it;
            continue;
        }
        out.push_back(DesktopKeyEvent{it->first, false, modifiers, false});
        // Erasing returns the next valid iterator, which is why the loop header has no increment.
        it = heldKeys_.erase(it);
    }
}

std::vector<DesktopKeyEvent> DesktopKeyMapper::flagsChanged(std::uint16_t keyCode, Flags flags) {
    const bool commandWasHeld = commandFlag_;
    commandFlag_ = (flags & Flag::command) != 0;
    const std::uint16_t m = modifiers(flags);

    std::vector<DesktopKeyEvent> out;
    if (commandWasHeld && !commandFlag_) {
        // The platform sends no key-up for keys released while command was down.
        releaseHeldKeys(forwardsCommand_ ? static_cast<std::uint16_t>(m | Wire::command) : m, out);
    }
    if (keyCode == KeyCode::function) {
        functionHeld_ = (flags & Flag::function) != 0;
        return out;
    }
    const auto bit = modifierBit(keyCode);
    if (!bit) {
        return out;
    }
    // A held modifier is released whatever the flags say, since its twin may keep the bit set:
    // with both shifts down, left shift goes up with modifiers still 1.
    if (heldKeys_.erase(keyCode) != 0) {
        out.push_back(DesktopKeyEvent{keyCode, false, m, false});
    } else if ((m & *bit) != 0) {
        // A command key while command is not forwarded never gets here: its bit is cleared.
        heldKeys_[keyCode] = true;
        out.push_back(DesktopKeyEvent{keyCode, true, m, false});
    }
    return out;
}

std::vector<DesktopKeyEvent> DesktopKeyMapper::releaseAll() {
    std::uint16_t stillHeld = 0;
    for (const auto& [code, isModifier] : heldKeys_) {
        if (isModifier) {
            // The dereference relies on flagsChanged storing true only for codes found in the
            // modifier table.
            stillHeld |= *modifierBit(code);
        }
    }
    std::vector<DesktopKeyEvent> out;
    releaseHeldKeys(stillHeld, out);
    // What remains are modifier keys, in ascending key-code order.
    for (auto it = heldKeys_.begin(); it != heldKeys_.end(); ++it) {
        // Each release carries just the modifiers still down after it: with left shift (56) and
        // left control (59) held, 56 goes up with 2, then 59 with 0.
        std::uint16_t after = 0;
        for (auto later = std::next(it); later != heldKeys_.end(); ++later) {
            after |= *modifierBit(later->first);
        }
        out.push_back(DesktopKeyEvent{it->first, false, after, false});
    }
    heldKeys_.clear();
    functionHeld_ = false;
    commandFlag_ = false;
    return out;
}

std::set<std::uint16_t> DesktopKeyMapper::heldKeycodes() const {
    std::set<std::uint16_t> codes;
    for (const auto& entry : heldKeys_) {
        codes.insert(entry.first);
    }
    return codes;
}

}  // namespace zendrova
