#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace zendrova {

// The bytes of the regular file at `path` (a symbolic link to one is followed), or nothing when
// it is missing, cannot be opened, is anything but a regular file, holds more than `limit` bytes
// or fails to read. Never blocks on a FIFO or a device planted under the name.
std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t limit);

}  // namespace zendrova
