// Internal to the library: not installed.
#pragma once

#include <cstddef>
#include <string_view>

namespace zendrova {

// Linux keeps at most 15 bytes of a thread's name.
inline constexpr std::size_t maxThreadNameBytes = 15;

// Names the calling thread, as tools such as top and gdb show it. A longer name is cut to
// maxThreadNameBytes. Naming is best effort: a failure changes nothing else.
void setCurrentThreadName(std::string_view name);

}  // namespace zendrova
