#include "CodeIdentity.hpp"

#include "zendrova/platform/ExtendedAttributes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace zendrova {

namespace {

bool isTrustworthyExecutable(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_uid == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Whether any change made from now on would give the file another change time. Change times
// come from the kernel's coarse clock, so a change within the same tick as the last one may
// leave it as it was; while that tick lasts, the attributes just read are not remembered.
bool changeTimeHasPassed(const struct stat& status) {
    timespec now {};
    if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) {
        return false;
    }
    return now.tv_sec > status.st_ctim.tv_sec ||
           (now.tv_sec == status.st_ctim.tv_sec && now.tv_nsec > status.st_ctim.tv_nsec);
}

}  // namespace

std::optional<CodeIdentity> CodeIdentity::of(int executable) {
    struct stat status {};
    if (::fstat(executable, &status) != 0) {
        return std::nullopt;
    }
    return of(executable, status);
}

std::optional<CodeIdentity> CodeIdentity::of(int executable, const struct stat& status) {
    if (!isTrustworthyExecutable(status)) {
        return std::nullopt;
    }
    return CodeIdentity{readExtendedAttribute(executable, identifierAttribute),
                        readExtendedAttribute(executable, teamAttribute)};
}

std::optional<std::string> ownTeamIdentifier() {
    const UniqueFd self(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    if (!self) {
        return std::nullopt;
    }
    const auto identity = CodeIdentity::of(self.get());
    if (!identity || !identity->team || identity->team->empty()) {
        return std::nullopt;  // an empty team would match every unstamped peer
    }
    return identity->team;
}

PeerRequirementCheck::FileKey PeerRequirementCheck::FileKey::of(const struct stat& status) {
    return {status.st_dev, status.st_ino, status.st_ctim.tv_sec, status.st_ctim.tv_nsec};
}

bool PeerRequirementCheck::holds() {
    if (verified_) {
        const auto status = peer_.executableStatus();
        if (status && FileKey::of(*status) == *verified_ && isTrustworthyExecutable(*status)) {
            return true;
        }
        verified_.reset();
    }
    const UniqueFd executable = peer_.openExecutable();
    struct stat status {};
    if (!executable || ::fstat(executable.get(), &status) != 0) {
        return false;
    }
    const auto identity = CodeIdentity::of(executable.get(), status);
    if (!identity || identity->identifier != requirement_.identifier || identity->team != requirement_.team) {
        return false;
    }
    if (changeTimeHasPassed(status)) {
        verified_ = FileKey::of(status);
    }
    return true;
}

}  // namespace zendrova
