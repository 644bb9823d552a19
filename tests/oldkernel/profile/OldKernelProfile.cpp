/*
 * Makes newer system calls fail as on an older kernel, through a seccomp filter that allows
 * everything else. OldKernelProfile::apply looks up the profile, adds its rules and loads the
 * filter; the first error stops the later steps and comes back as text. Once loaded, the filter
 * cannot be removed from the process.
 */
#include "OldKernelProfile.hpp"

#include <linux/close_range.h>
#include <seccomp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace zendrova::test {
namespace {

constexpr int peerPidfdOption = 77;  // SO_PEERPIDFD

struct Profile {
    std::string_view name;
    bool noPeerPidfd;
    bool noCloseRangeCloseOnExec;
    bool noPidfdOpen;
};

constexpr Profile profiles[] = {
    {"6.1", true, false, false},
    {"5.10", true, true, false},
    {"5.2", true, true, true},
};

// One comparison of a system call argument (the SCMP_A* macros are C compound literals).
scmp_arg_cmp argument(unsigned index, scmp_compare operation, scmp_datum_t value, scmp_datum_t second = 0) {
    scmp_arg_cmp comparison{};
    comparison.arg = index;
    comparison.op = operation;
    comparison.datum_a = value;
    comparison.datum_b = second;
    return comparison;
}

using Filter = std::unique_ptr<std::remove_pointer_t<scmp_filter_ctx>, decltype(&seccomp_release)>;

}  // namespace

std::vector<std::string_view> OldKernelProfile::names() {
    std::vector<std::string_view> names;
    for (const auto& profile : profiles) {
        names.push_back(profile.name);
    }
    return names;
}

std::optional<std::string> OldKernelProfile::apply(std::string_view name) {
    const Profile* chosen = nullptr;
    for (const auto& profile : profiles) {
        if (profile.name == name) {
            chosen = &profile;
        }
    }
    if (chosen == nullptr) {
        return "unknown kernel profile '" + std::string(name) + "'";
    }
    // Releasing this handle on return frees only the description in memory; a loaded filter stays
    // in force.
    const Filter filter(seccomp_init(SCMP_ACT_ALLOW), seccomp_release);
    if (!filter) {
        return std::string("seccomp_init failed");
    }
    int result = 0;
    const auto rule = [&](int error, int syscall, unsigned count, auto... comparisons) {
        if (result == 0) {
            result = seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(error), syscall, count, comparisons...);
        }
    };
    if (chosen->noPeerPidfd) {
        // Arguments count from 0, so 1 is the level and 2 the option. Both must match, and other
        // getsockopt calls still work.
        rule(ENOPROTOOPT, SCMP_SYS(getsockopt), 2, argument(1, SCMP_CMP_EQ, SOL_SOCKET),
             argument(2, SCMP_CMP_EQ, peerPidfdOption));
    }
    // Refusing close_range outright covers its flag too, hence the else.
    if (chosen->noPidfdOpen) {
        rule(ENOSYS, SCMP_SYS(pidfd_open), 0);
        rule(ENOSYS, SCMP_SYS(close_range), 0);
        rule(ENOSYS, SCMP_SYS(clone3), 0);
    } else if (chosen->noCloseRangeCloseOnExec) {
        // The mask tests one bit: flags 4 (CLOSE_RANGE_CLOEXEC) and 6 match, while 0 passes
        // through.
        rule(EINVAL, SCMP_SYS(close_range), 1, argument(2, SCMP_CMP_MASKED_EQ, CLOSE_RANGE_CLOEXEC, CLOSE_RANGE_CLOEXEC));
    }
    if (result == 0) {
        result = seccomp_load(filter.get());
    }
    // libseccomp reports errors as negative errno values, hence the sign change.
    if (result != 0) {
        return "seccomp: " + std::string(std::strerror(-result));
    }
    return std::nullopt;
}

}  // namespace zendrova::test
