/*
 * Maps wire codes to kinds through one range check: for 9, fromRaw gives nullopt and the
 * constructor unrecognized.
 */
#include "zendrova/clipboard/ClipboardOpError.hpp"

namespace zendrova {

namespace {
constexpr std::uint16_t firstCode = 1;
constexpr std::uint16_t lastCode = 8;
}  // namespace

ClipboardOpError::ClipboardOpError(std::uint16_t code)
    : kind_(fromRaw(code).value_or(Kind::unrecognized).kind_) {}

std::optional<ClipboardOpError> ClipboardOpError::fromRaw(std::uint16_t rawValue) {
    if (rawValue < firstCode || rawValue > lastCode) {
        return std::nullopt;
    }
    // The cast selects the Kind constructor, so this does not recurse.
    return ClipboardOpError(static_cast<Kind>(rawValue));
}

}  // namespace zendrova
