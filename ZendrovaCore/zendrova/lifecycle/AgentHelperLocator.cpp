/*
 * Finds helper copies on disk and picks the one to run. candidates() builds the ordered path list,
 * locate() filters it through the supplied tests and version probe, and probeVersion() with
 * parseVersion() can serve as that probe. List order matters, because it settles ties between
 * equal versions. A peers directory that could not be listed is carried along as a flag, so that
 * "none found" is not reported when copies may exist unseen.
 */
#include "zendrova/lifecycle/AgentHelperLocator.hpp"

#include "zendrova/common/UTF8.hpp"
#include "zendrova/common/UnicodeText.hpp"
#include "zendrova/lifecycle/AgentHelperCommand.hpp"
#include "zendrova/lifecycle/VersionProbe.hpp"
#include "zendrova/platform/DirectoryStream.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace zendrova {

namespace {

constexpr std::size_t longestEntryName = 1024;
constexpr std::size_t longestVersionOutput = 64;
constexpr std::size_t mostVersionDigits = 9;

}  // namespace

DirectoryListing AgentHelperLocator::defaultListDirectory(const std::filesystem::path& directory) {
    const DirectoryStream stream(::opendir(directory.c_str()));
    if (!stream) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return {DirectoryListing::Missing{}};
        }
        return {DirectoryListing::Unreadable{}};
    }
    DirectoryListing::Entries entries;
    for (;;) {
        // readdir returns null both at the end and on an error; clearing errno before each call is
        // what tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(stream.get());
        if (entry == nullptr) {
            if (errno != 0) {
                // Names read so far are dropped, so a partial listing never passes for a complete
                // one.
                return {DirectoryListing::Unreadable{}};
            }
            break;
        }
        const std::string_view name(entry->d_name, ::strnlen(entry->d_name, longestEntryName));
        if (name == "." || name == "..") {
            continue;
        }
        entries.names.push_back(utf8::repaired(name));
    }
    return {std::move(entries)};
}

AgentHelperCandidates AgentHelperLocator::candidates(const MeshPaths& paths, const ListDirectory& listDirectory) {
    const std::string executable(executableName);
    AgentHelperCandidates out;
    // Placed first, the coop copy wins over peer copies of the same version.
    out.urls.push_back(paths.coopRoot() / "pi" / "extension" / executable);

    const auto listing = listDirectory(paths.jailRoot());
    std::vector<std::string> names;
    if (const auto* entries = std::get_if<DirectoryListing::Entries>(&listing.value)) {
        names = entries->names;
    } else if (std::holds_alternative<DirectoryListing::Unreadable>(listing.value)) {
        out.unlistable = true;
    }
    // Directory order is unspecified, so sorting makes the choice among equal versions repeatable.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        out.urls.push_back(paths.jailRoot() / name / "helper" / executable);
    }
    return out;
}

AgentHelperLocation AgentHelperLocator::locate(const AgentHelperCandidates& candidates, const PathTest& exists,
                                               const PathTest& isExecutable, const VersionProbe& version) {
    std::vector<std::filesystem::path> present;
    std::copy_if(candidates.urls.begin(), candidates.urls.end(), std::back_inserter(present), exists);
    // With an unlistable peers directory the search goes on and ends in Unusable without a
    // version, not NotFound.
    if (present.empty() && !candidates.unlistable) {
        return {AgentHelperLocation::NotFound{}};
    }

    std::optional<int> highest;
    std::optional<AgentHelperLocation::Found> chosen;
    for (const auto& candidate : present) {
        if (!isExecutable(candidate)) {
            continue;
        }
        const auto candidateVersion = version(candidate);
        if (!candidateVersion) {
            continue;
        }
        // Versions below the minimum count here too: copies at 270 and 271 yield Unusable with
        // 271.
        highest = std::max(highest.value_or(*candidateVersion), *candidateVersion);
        // Among equal versions the earlier candidate stays chosen.
        if (*candidateVersion >= minimumVersion && (!chosen || chosen->version < *candidateVersion)) {
            chosen = AgentHelperLocation::Found{candidate, *candidateVersion};
        }
    }
    if (chosen) {
        return {std::move(*chosen)};
    }
    return {AgentHelperLocation::Unusable{highest}};
}

std::optional<int> AgentHelperLocator::probeVersion(const std::filesystem::path& executable,
                                                    const EnvironmentMap& environment,
                                                    std::chrono::steady_clock::duration timeout) {
    // One byte more than allowed, to tell a full answer from a cut one.
    const auto output = runVersionProbe(executable, AgentHelperCommand::versionArguments().front(), environment,
                                        timeout, longestVersionOutput + 1);
    // Output of 65 bytes means the answer exceeded the limit, so it is refused rather than parsed
    // from a cut text.
    if (!output || output->size() > longestVersionOutput || !utf8::isValid(*output)) {
        return std::nullopt;
    }
    return parseVersion(*output);
}

// "272\n" gives 272, while "272\n\n", "+272" and an empty text give nothing.
std::optional<int> AgentHelperLocator::parseVersion(std::string_view text) {
    if (text.ends_with('\n')) {
        text.remove_suffix(1);
    }
    // Nine digits reach at most 999999999, which fits a 32-bit int, so the loop below cannot
    // overflow.
    if (text.empty() || text.size() > mostVersionDigits ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int value = 0;
    for (const char digit : text) {
        value = value * 10 + (digit - '0');
    }
    return value;
}

bool AgentHelperLocator::defaultExists(const std::filesystem::path& path) {
    struct stat status{};
    // lstat does not follow links, so a symbolic link counts as present even when its target is
    // missing or is a directory.
    if (::lstat(path.c_str(), &status) != 0) {
        // A refusal such as EACCES does not prove absence, so the path stays in the search.
        return errno != ENOENT && errno != ENOTDIR;
    }
    return !S_ISDIR(status.st_mode);
}

}  // namespace zendrova
