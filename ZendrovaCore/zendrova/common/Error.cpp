#include "zendrova/common/Error.hpp"

namespace zendrova {

// Out of line, so the type's identity is emitted once, in the library, and an application
// catching Error matches what the library throws.
Error::~Error() = default;

}  // namespace zendrova
