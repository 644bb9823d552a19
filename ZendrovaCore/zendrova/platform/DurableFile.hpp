// Internal to the library: not installed.
#pragma once

#include <filesystem>
#include <string_view>

#include <sys/types.h>

namespace zendrova {

// Where a replacement of the file named `path` writes, so that a symbolic link there stays a link
// and the file it names gets the new contents.
struct ReplacementTarget {
    std::filesystem::path file;  // the end of the chain of links: a regular file or nothing yet
    bool throughLink = false;    // `path` itself is a symbolic link
};

// Follows the symbolic links at `path`, each link's text taken relative to the link's own
// directory and standardised. Only a missing name ends the chain early; any other error of
// lstat or readlink is thrown as std::system_error, as are ELOOP after 40 links and EINVAL when the
// chain ends at something other than a regular file (a FIFO, a directory, a device).
ReplacementTarget replacementTarget(const std::filesystem::path& path);

// Replaces the file named `path` (through its links, see replacementTarget) with `bytes`, so that
// readers and a crash at any point see either the old or the new contents, never a mix or an
// empty file. The bytes go to a temporary file ".<name>.<UUID>.tmp" beside the target, created
// with `mode` (never readable by others meanwhile) and exclusively; it is written in full, flushed,
// closed, then renamed over the target, and the directory is flushed after. Temporary files of
// that exact form that a writer which died left beside the target are removed first.
// Throws std::system_error when the target was not replaced, and removes the temporary file
// then; once the rename is done the call succeeds (the directory flush is best effort).
void replaceFileDurably(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

// The temporary name used by replaceFileDurably for `target`, with a fresh random part.
std::filesystem::path durableTemporaryPath(const std::filesystem::path& target);

// True for a name that durableTemporaryPath gives for a file named `targetName`.
bool isDurableTemporaryName(std::string_view name, std::string_view targetName);

// Removes the temporary files of `target`'s replacements that no live writer holds (a writer
// holds its temporary file's advisory lock until its rename). Best effort: failures are ignored.
void removeLeftoverTemporaries(const std::filesystem::path& target);

}  // namespace zendrova
