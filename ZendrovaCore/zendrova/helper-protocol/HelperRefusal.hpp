// Internal to the library: not installed.
#pragma once

#include <string>

namespace zendrova {

// Why the helper most likely refused this process's connection, as far as a client can tell from
// its own side: the kernel facility the helper pins its clients with, the administrator test it
// runs on this user, and this program's own code identity. The helper says nothing to a client it
// refuses, so its command-line client and the launcher both explain the refusal with this.
std::string likelyHelperRefusalReason();

}  // namespace zendrova
