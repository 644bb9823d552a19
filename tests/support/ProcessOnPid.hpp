#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace zendrova::test {

// Starts `arguments` (the program first) as a child on exactly `pid`, which must be free, and
// returns once the program runs, holding no descriptor of this process but 0 to 2. A process
// on a recycled pid without waiting for the pids to wrap: clone3 with set_tid (Linux 5.5, needs
// CAP_SYS_ADMIN). -1 with errno set when it cannot be had (EEXIST: the pid is taken).
pid_t startOnPid(pid_t pid, std::vector<std::string> arguments);

}  // namespace zendrova::test
