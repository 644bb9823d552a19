// Internal to the library: not installed.
#pragma once

namespace zendrova {

// Marks every open descriptor from `lowest` up close-on-exec. Async-signal-safe: a forked child
// calls it just before exec. Where close_range cannot set the flag (CLOSE_RANGE_CLOEXEC is Linux
// 5.11; 5.10 answers EINVAL, older kernels ENOSYS), it walks /proc/self/fd, and without /proc it
// marks every descriptor number below the hard descriptor limit. False (errno set) when a
// descriptor could not be marked.
bool markCloseOnExecFrom(int lowest);

// The fallbacks on their own, whatever the kernel: the walk of /proc/self/fd, then the sweep.
bool markCloseOnExecWithoutCloseRange(int lowest);

}  // namespace zendrova
