#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zendrova {

// Where a child's standard output and standard error go.
enum class ChildOutput {
    inherit,  // the caller's own
    discard,  // the null device
};

// Starts the executable at an absolute path with posix_spawn (never a shell; the environment
// is inherited unchanged; argv[0] is the path) and waits for it without a time limit.
// Returns its exit status; absent when it cannot be started or ends by a signal.
std::optional<int> runProcess(const std::string& executable, const std::vector<std::string>& arguments,
                              ChildOutput output = ChildOutput::inherit);

}  // namespace zendrova
