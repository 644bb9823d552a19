/*
 * Works out, from the client's side, the most likely reason for a refused connection and words it
 * for the user. The checks run from the broadest cause to the narrowest: the kernel, the
 * administrators' groups, this user's membership, then the running executable's file and stamp.
 * The first one that fails supplies the text, so each later message can rely on the earlier checks
 * having passed.
 */
#include "zendrova/helper-protocol/HelperRefusal.hpp"

#include "zendrova/helper-protocol/AdministratorTest.hpp"
#include "zendrova/helper-protocol/CodeIdentity.hpp"
#include "zendrova/helper-protocol/HelperIdentifiers.hpp"
#include "zendrova/platform/PeerProcess.hpp"
#include "zendrova/platform/UniqueFd.hpp"
#include "zendrova/platform/UserDatabase.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace zendrova {

namespace {

// The separator depends on the text gathered so far: "sudo" and "wheel" give "sudo, wheel", and a
// single name stands alone.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

}  // namespace

std::string likelyHelperRefusalReason() {
    // A kernel that cannot show the helper who connected makes it refuse everyone.
    if (auto kernel = PeerPinning::refusalOfEveryone()) {
        return std::move(*kernel);
    }
    const AdministratorTest administrators;
    const std::string groups = "(" + joined(administrators.groups) + ")";
    const uid_t uid = ::geteuid();
    // Only a lookup that succeeded and found no group ends here. A failed lookup falls through to
    // the membership test, which returns an errno of its own if it fails too.
    if (const auto existing = administrators.existingGroupIDs(); existing && existing->empty()) {
        return "none of the administrators' groups " + groups + " exists on this machine";
    }
    const auto administrator = administrators.isAdministrator(uid);
    if (!administrator) {
        return "the administrators' groups " + groups + " could not be looked up here: " +
               std::strerror(administrator.error());
    }
    if (!*administrator) {
        // The account name is an extra: uid 1000 is followed by its name in parentheses only when
        // the lookup worked and found the user.
        const auto account = UserDatabase::user(uid);
        return "uid " + std::to_string(uid) + (account && *account ? " (" + (*account)->name + ")" : std::string()) +
               " is in none of the administrators' groups " + groups;
    }
    // A link that cannot be read leaves the path empty, which changes the wording of the messages
    // but not which one is chosen.
    std::error_code ignored;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ignored).string();
    const UniqueFd executable(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    const auto reading = executable ? CodeIdentity::of(executable.get()) : SystemFailure::ofErrno();
    const auto identity = reading ? *reading : std::nullopt;
    if (!identity) {
        return "this program (" + self +
               ") is not a file owned by root that only root can write, so the helper "
               "cannot trust it";
    }
    if (identity->identifier != HelperIdentifiers::appBundleID || !identity->team) {
        return "this program (" + self + ") is not stamped with the application's identity (install it as root)";
    }
    // This process does not know the helper's team, so the last message can only suggest a
    // mismatch and point to the helper's log.
    return "this program's team (" + *identity->team + ") may differ from the helper's; the helper's log says more";
}

}  // namespace zendrova
