/*
 * Turns a failure case into the fixed text its base Error is built with, and keeps the case for
 * comparison.
 */
#include "zendrova/clipboard/ClipboardConduitDecodeError.hpp"

#include <string>

namespace zendrova {

namespace {
std::string textOf(ClipboardConduitDecodeError::Case value) {
    switch (value) {
        case ClipboardConduitDecodeError::Case::malformed:
            return std::string(ClipboardConduitDecodeError::malformedText);
        case ClipboardConduitDecodeError::Case::oversized:
            return std::string(ClipboardConduitDecodeError::oversizedText);
    }
    // Reached only with a value outside the enumerators, which then reads as malformed.
    return std::string(ClipboardConduitDecodeError::malformedText);
}
}  // namespace

ClipboardConduitDecodeError::ClipboardConduitDecodeError(Case value)
    : Error(textOf(value)), value_(value) {}

}  // namespace zendrova
