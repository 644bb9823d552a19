// Internal to the library: not installed.
#pragma once

#include <filesystem>

#include <sys/types.h>

namespace zendrova {

// Creates `directory` and every missing parent, each new one with exactly `mode` whatever the
// umask; directories that already exist are left as they are. Throws std::system_error.
void createDirectories(const std::filesystem::path& directory, mode_t mode);

}  // namespace zendrova
