#pragma once

#include <cstdint>
#include <optional>

namespace zendrova {

/// The failure kind of a clipboard conduit "Error" event. The daemon defines what codes 2 to 8
/// mean; this build only carries them. Code 1 also stands for every code it does not know.
class ClipboardOpError {
public:
    /// The failure kinds, by wire code.
    enum class Kind : std::uint16_t {
        unrecognized = 1,
        code2 = 2,
        code3 = 3,
        code4 = 4,
        code5 = 5,
        code6 = 6,
        code7 = 7,
        code8 = 8,
    };

    /// From a wire code: 2 to 8 keep their kind, every other code (0, 1, 9 and above) is code 1.
    explicit ClipboardOpError(std::uint16_t code);
    /// The failure of kind `kind`.
    ClipboardOpError(Kind kind) : kind_(kind) {}  // NOLINT: implicit on purpose

    /// Only the codes 1 to 8.
    static std::optional<ClipboardOpError> fromRaw(std::uint16_t rawValue);

    /// The wire code.
    std::uint16_t rawValue() const { return static_cast<std::uint16_t>(kind_); }
    /// The failure kind.
    Kind kind() const { return kind_; }

    /// Field-wise equality.
    bool operator==(const ClipboardOpError&) const = default;

private:
    Kind kind_;
};

}  // namespace zendrova
