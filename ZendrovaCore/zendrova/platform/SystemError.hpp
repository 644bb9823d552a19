// Internal to the library: not installed.
#pragma once

#include <string>
#include <system_error>

namespace zendrova {

// Raises the failure of a system call as std::system_error: `error` is its errno, `what` names
// the call and what it acted on ("open /path").
[[noreturn]] inline void throwErrno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

}  // namespace zendrova
