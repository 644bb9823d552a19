/*
 * Chooses between key record, text and nothing from the input method's result; marked text before
 * or after an unclaimed key suppresses it.
 */
#include "zendrova/desktop/DesktopKeyRouting.hpp"

namespace zendrova {

DesktopKeyRouting DesktopKeyRouting::insertion(std::string_view text, const std::optional<std::string>& keyCharacters,
                                               bool hadMarkedText) {
    if (text.empty()) {
        return {Suppress{}};
    }
    // Without plain characters to compare, the text cannot be matched to the key.
    if (!keyCharacters || hadMarkedText || text != *keyCharacters) {
        return {InsertText{std::string(text)}};
    }
    return {ForwardKey{}};
}

DesktopKeyRouting DesktopKeyRouting::unclaimed(bool hasMarkedText, bool hadMarkedText) {
    if (hasMarkedText || hadMarkedText) {
        return {Suppress{}};
    }
    return {ForwardKey{}};
}

}  // namespace zendrova
