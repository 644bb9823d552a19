// Internal to the library: not installed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zendrova {

// The value of an extended attribute of an open file, or nothing when it is missing or unreadable.
std::optional<std::string> readExtendedAttribute(int fd, const std::string& name);

// Sets an extended attribute on a file (no link following). Throws std::system_error.
void writeExtendedAttribute(const std::filesystem::path& path, const std::string& name, const std::string& value);

}  // namespace zendrova
