/*
 * Creates a directory together with its missing parents. It walks up from the target to the
 * nearest existing directory, noting what is missing, then creates those from the outermost down.
 * Directories that already exist keep their mode.
 */
#include "zendrova/platform/Directories.hpp"
#include "zendrova/platform/PathNames.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace zendrova {

void createDirectories(const std::filesystem::path& directory, mode_t mode) {
    refuseNulByte(directory, "create directory " + directory.string());
    std::vector<std::filesystem::path> missing;
    auto start = directory.lexically_normal();
    if (!start.has_filename() && start != start.root_path()) {
        start = start.parent_path();  // "a/b/" names the directory "a/b"
    }
    for (auto path = start; !path.empty(); path = path.parent_path()) {
        struct stat info {};
        // Follows symbolic links, so a link to a directory will do. Any failure counts as missing
        // and is left for mkdir to report.
        if (::stat(path.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                throw std::system_error(ENOTDIR, std::generic_category(), "create directory " + path.string());
            }
            break;
        }
        missing.push_back(path);
        // The root is its own parent, so the loop would not end there by itself.
        if (path == path.parent_path()) {
            break;
        }
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), mode) != 0) {
            if (errno == EEXIST) {
                continue;  // another process made it meanwhile
            }
            throw std::system_error(errno, std::generic_category(), "create directory " + it->string());
        }
        // The umask may have taken bits from the mode given to mkdir: 0775 under umask 022 gives
        // 0755, and this restores 0775.
        if (::chmod(it->c_str(), mode) != 0) {
            throw std::system_error(errno, std::generic_category(), "chmod " + it->string());
        }
    }
}

}  // namespace zendrova
