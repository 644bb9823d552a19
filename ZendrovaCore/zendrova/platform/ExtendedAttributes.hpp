#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zendrova {

// An extended attribute as read from an open file. `value` is absent when the file does not carry
// it (missing, longer than any of ours, or a file system without attributes; `error` is 0) and
// when the read failed (`error` is fgetxattr's errno, out of memory, say).
struct ExtendedAttributeReading {
    std::optional<std::string> value;
    int error = 0;
};

ExtendedAttributeReading readExtendedAttribute(int fd, const std::string& name);

// Sets an extended attribute on a file (no link following). Throws std::system_error.
void writeExtendedAttribute(const std::filesystem::path& path, const std::string& name, const std::string& value);

}  // namespace zendrova
