#include "zendrova/common/Version.hpp"

namespace zendrova {

std::string Version::text() const {
    return std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
}

// Compiled into the library, so it answers with the library's own headers, not the caller's.
Version libraryVersion() {
    return headerVersion;
}

}  // namespace zendrova
