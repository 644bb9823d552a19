#include "zendrova/desktop/DesktopEncodeError.hpp"

#include <string>

namespace zendrova {

DesktopEncodeError::DesktopEncodeError(Field field)
    : std::runtime_error(std::string(rawValue(field))), field_(field) {}

}  // namespace zendrova
