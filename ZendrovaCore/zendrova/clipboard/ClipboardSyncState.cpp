/*
 * Maps states to wire strings and back through one table that the constructor and wire() both
 * scan, so each known text is spelled once.
 */
#include "zendrova/clipboard/ClipboardSyncState.hpp"

#include <array>
#include <utility>

namespace zendrova {

namespace {
using Case = ClipboardSyncState::Case;

constexpr std::array<std::pair<Case, std::string_view>, 7> wireTexts{{
    {Case::connecting, "connecting"},
    {Case::active, "active"},
    {Case::paused, "paused"},
    {Case::unsupported, "unsupported"},
    {Case::legacy, "legacy"},
    {Case::disabled, "disabled"},
    {Case::closed, "closed"},
}};
}  // namespace

ClipboardSyncState::ClipboardSyncState(std::string_view wire) : value_(Case::other) {
    for (const auto& [known, text] : wireTexts) {
        if (text == wire) {
            value_ = known;
            return;
        }
    }
    other_ = std::string(wire);
}

std::string_view ClipboardSyncState::wire() const {
    for (const auto& [known, text] : wireTexts) {
        if (known == value_) {
            return text;
        }
    }
    // `other` has no row in the table, so the loop finds nothing and the stored string is
    // returned; that view points into this object and must not outlive it.
    return other_;
}

}  // namespace zendrova
