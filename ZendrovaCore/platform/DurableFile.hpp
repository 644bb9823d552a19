#pragma once

#include <filesystem>
#include <string_view>

#include <sys/types.h>

namespace zendrova {

// Replaces `target` with `bytes` so that readers see either the old or the new contents, never
// a mix, and a power cut cannot leave an empty file: the bytes go to a temporary file
// ".<name>.<UUID>.tmp" in the same directory, which is flushed, given `mode`, renamed over the
// target and followed by a flush of the directory. The target itself is not resolved: pass the
// final file, not a symbolic link to it. Throws std::system_error when the target was not
// replaced, and removes the temporary file then; once the rename is done the call succeeds (the
// directory flush is best effort).
void replaceFileDurably(const std::filesystem::path& target, std::string_view bytes, mode_t mode);

// The temporary name used by replaceFileDurably for `target`, with a fresh random part.
std::filesystem::path durableTemporaryPath(const std::filesystem::path& target);

}  // namespace zendrova
