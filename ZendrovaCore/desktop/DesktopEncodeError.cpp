/*
 * Translates between refused fields and their names through one table, searched in either
 * direction. The exception's message is the field's name, so passing what() to fromRaw gives the
 * field back.
 */
#include "desktop/DesktopEncodeError.hpp"

#include <array>
#include <string>
#include <utility>

namespace zendrova {

namespace {

using Field = DesktopEncodeError::Field;

// A new Field needs a row here and a larger count. Without the row its name, and so its error
// message, is empty. Names must stay unique because the first match wins.
constexpr std::array<std::pair<Field, std::string_view>, 11> fieldNames{{
    {Field::start, "start"},
    {Field::setStream, "set_stream"},
    {Field::setViewport, "set_viewport"},
    {Field::pointer, "pointer"},
    {Field::button, "button"},
    {Field::scroll, "scroll"},
    {Field::keyModifiers, "key.modifiers"},
    {Field::gesture, "gesture"},
    {Field::text, "text"},
    {Field::surfaceAckGeometry, "surface_ack.geometry"},
    {Field::surfaceAckRepair, "surface_ack.repair"},
}};

}  // namespace

std::string_view DesktopEncodeError::rawValue(Field field) {
    for (const auto& [candidate, name] : fieldNames) {
        if (candidate == field) {
            return name;
        }
    }
    return {};
}

std::optional<DesktopEncodeError::Field> DesktopEncodeError::fromRaw(std::string_view raw) {
    for (const auto& [field, name] : fieldNames) {
        if (name == raw) {
            return field;
        }
    }
    // Matching is exact and case-sensitive, so "Pointer" gives nullopt.
    return std::nullopt;
}

DesktopEncodeError::DesktopEncodeError(Field field) : std::runtime_error(std::string(rawValue(field))), field_(field) {}

}  // namespace zendrova
