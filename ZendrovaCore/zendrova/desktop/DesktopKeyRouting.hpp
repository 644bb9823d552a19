#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zendrova {

/// Whether a key press goes to the host as a key record, as inserted text, or not at all.
struct DesktopKeyRouting {
    /// Send the key as a key record.
    struct ForwardKey {
        /// Field-wise equality.
        bool operator==(const ForwardKey&) const = default;
    };
    /// Send text records instead of the key.
    struct InsertText {
        std::string text;  ///< the text to send
        /// Field-wise equality.
        bool operator==(const InsertText&) const = default;
    };
    /// Send nothing.
    struct Suppress {
        /// Field-wise equality.
        bool operator==(const Suppress&) const = default;
    };

    /// The alternative held.
    std::variant<ForwardKey, InsertText, Suppress> value;

    /// The input method produced `text` for a key whose plain characters are `keyCharacters`.
    /// Text the key itself would type goes as the key; composed or substituted text as text.
    static DesktopKeyRouting insertion(std::string_view text, const std::optional<std::string>& keyCharacters,
                                       bool hadMarkedText);
    /// The input method did not claim the key.
    static DesktopKeyRouting unclaimed(bool hasMarkedText, bool hadMarkedText);

    /// Field-wise equality.
    bool operator==(const DesktopKeyRouting&) const = default;
};

}  // namespace zendrova
