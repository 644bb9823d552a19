/*
 * Builds the refusal from its field, whose table name becomes the message.
 */
#include "zendrova/desktop/DesktopEncodeError.hpp"

#include <string>

namespace zendrova {

DesktopEncodeError::DesktopEncodeError(Field field)
    : Error(std::string(rawValue(field))), field_(field) {}

}  // namespace zendrova
