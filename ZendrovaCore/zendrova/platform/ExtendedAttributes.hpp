// Internal to the library: not installed.
#pragma once

#include "zendrova/platform/SystemResult.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace zendrova {

// An extended attribute as read from an open file: absent when the file does not carry it
// (missing, longer than any of ours, or a file system without attributes), and the failure with
// fgetxattr's errno when the read itself failed (out of memory, say).
SystemResult<std::optional<std::string>> readExtendedAttribute(int fd, const std::string& name);

// Sets an extended attribute on a file (no link following). Throws std::system_error.
void writeExtendedAttribute(const std::filesystem::path& path, const std::string& name, const std::string& value);

}  // namespace zendrova
