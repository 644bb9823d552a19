/*
 * Deletes an instance's files by fixed name and, for a full purge, then walks the directory for
 * member-list leftovers, whose names vary and can't be listed in advance. Removals and the walk
 * report through error codes instead of exceptions, so a file that is absent or can't be removed
 * doesn't keep the other listed names from being tried.
 */
#include "zendrova/configuration/InstanceStatePurge.hpp"

#include "zendrova/platform/PathNames.hpp"

#include <string_view>
#include <system_error>

namespace zendrova {

namespace {

// Taking the array by reference keeps its length N, so a name added to a list in the header is
// covered without a change here.
template <std::size_t N>
void removeEach(const std::filesystem::path& dir, const char* const (&names)[N]) {
    for (const char* name : names) {
        std::error_code ignored;
        std::filesystem::remove(dir / name, ignored);
    }
}

// "members.bin" itself doesn't match; it is removed through stateFiles. Prefix and suffix may
// share a dot, so ".members.bin.tmp" matches even without a random part.
bool isMemberListLeftover(std::string_view name) {
    return name.starts_with(InstanceStatePurge::corruptMemberListPrefix) ||
           (name.starts_with(InstanceStatePurge::memberListTemporaryPrefix) &&
            name.ends_with(InstanceStatePurge::memberListTemporarySuffix));
}

}  // namespace

void InstanceStatePurge::purgeIdentity(const std::filesystem::path& instanceDir) {
    if (holdsNulByte(instanceDir)) {
        return;  // it would purge the directory the shorter name gives
    }
    removeEach(instanceDir, identityFiles);
}

void InstanceStatePurge::purgeAll(const std::filesystem::path& instanceDir) {
    if (holdsNulByte(instanceDir)) {
        return;
    }
    removeEach(instanceDir, identityFiles);
    removeEach(instanceDir, stateFiles);
    std::error_code error;
    std::filesystem::directory_iterator it(instanceDir, error);
    if (error) {
        return;  // an unreadable directory counts as empty
    }
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            return;
        }
        if (isMemberListLeftover(it->path().filename().string())) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

}  // namespace zendrova
