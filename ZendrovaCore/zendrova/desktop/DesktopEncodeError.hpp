#pragma once

#include "zendrova/common/Error.hpp"

#include "zendrova/common/RawText.hpp"

#include <array>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace zendrova {

/// The record or field a desktop encode check refused; the raw text is the name users see.
enum class DesktopEncodeField {
    start,
    setStream,
    setViewport,
    pointer,
    button,
    scroll,
    keyModifiers,
    gesture,
    text,
    surfaceAckGeometry,
    surfaceAckRepair,
};

template <>
/// The names users see for the refused records and fields.
struct RawTextTable<DesktopEncodeField> {
    using enum DesktopEncodeField;
    /// Each record or field with its name.
    static constexpr std::array<std::pair<DesktopEncodeField, std::string_view>, 11> entries{{
        {start, "start"},
        {setStream, "set_stream"},
        {setViewport, "set_viewport"},
        {pointer, "pointer"},
        {button, "button"},
        {scroll, "scroll"},
        {keyModifiers, "key.modifiers"},
        {gesture, "gesture"},
        {text, "text"},
        {surfaceAckGeometry, "surface_ack.geometry"},
        {surfaceAckRepair, "surface_ack.repair"},
    }};
};

/// A desktop record failed a check before sending; what() is the name of the refused field.
class DesktopEncodeError : public Error {
public:
    /// The record or field refused.
    using Field = DesktopEncodeField;

    /// The refusal of `field`; what() is its name.
    explicit DesktopEncodeError(Field field);

    /// The record or field refused.
    Field field() const { return field_; }

private:
    Field field_;
};

}  // namespace zendrova
