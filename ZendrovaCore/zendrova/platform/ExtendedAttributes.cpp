/*
 * Reads one extended attribute through an open descriptor, sorting errno into absent or failed,
 * and writes one by path, throwing on failure.
 */
#include "zendrova/platform/ExtendedAttributes.hpp"

#include <sys/xattr.h>

#include <cerrno>
#include <system_error>

namespace zendrova {

SystemResult<std::optional<std::string>> readExtendedAttribute(int fd, const std::string& name) {
    // Identity attributes are short; anything longer than this is not one of ours.
    constexpr std::size_t limit = 4096;
    std::string value(limit, '\0');
    const ssize_t length = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (length < 0) {
        const int error = errno;
        // ERANGE means the value is longer than the 4096-byte buffer, so it counts as absent and
        // no second, larger read is tried.
        if (error == ENODATA || error == ERANGE || error == ENOTSUP) {
            return std::optional<std::string>();
        }
        return SystemFailure{error};
    }
    value.resize(static_cast<std::size_t>(length));
    return std::optional(std::move(value));
}

void writeExtendedAttribute(const std::filesystem::path& path, const std::string& name, const std::string& value) {
    // Flags of 0 create the attribute or replace an existing value.
    if (::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) {
        throw std::system_error(errno, std::generic_category(), "setting " + name + " on " + path.string());
    }
}

}  // namespace zendrova
