#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zendrova::test {

// The facilities of a newer kernel taken away from this process and everything it starts, with
// the answers an older kernel gives, through a seccomp filter (inherited across fork and exec):
//   6.1   getsockopt SO_PEERPIDFD fails with ENOPROTOOPT (the option is Linux 6.5)
//   5.10  also close_range with CLOSE_RANGE_CLOEXEC fails with EINVAL (the flag is Linux 5.11)
//   5.2   also pidfd_open, close_range and clone3 fail with ENOSYS (Linux 5.3 and 5.9): below
//         what the helper supports, to see it say so
struct OldKernelProfile {
    static std::vector<std::string_view> names();

    // Installs the profile's filter (setting no-new-privileges). The error text when the name is
    // unknown or the filter cannot be loaded.
    static std::optional<std::string> apply(std::string_view name);
};

}  // namespace zendrova::test
