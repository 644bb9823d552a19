// Internal to the library: not installed.
#pragma once

#include "zendrova/common/TextTrim.hpp"

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace zendrova {

// A C API reads a path only up to a NUL byte: a path holding one would act on another file than
// the one named, a parent directory or a sibling.
inline bool holdsNulByte(const std::filesystem::path& path) {
    return text::holdsNulByte(path.native());
}

// Throws std::system_error (EINVAL) naming `what` for a path that holds a NUL byte.
inline void refuseNulByte(const std::filesystem::path& path, const std::string& what) {
    if (holdsNulByte(path)) {
        throw std::system_error(EINVAL, std::generic_category(), what + ": a NUL byte in the path");
    }
}

}  // namespace zendrova
