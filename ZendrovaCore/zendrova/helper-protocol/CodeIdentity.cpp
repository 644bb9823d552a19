#include "zendrova/helper-protocol/CodeIdentity.hpp"

#include "zendrova/platform/ExtendedAttributes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>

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

CodeIdentityReading CodeIdentity::of(int executable) {
    struct stat status {};
    if (::fstat(executable, &status) != 0) {
        return {std::nullopt, errno};
    }
    return of(executable, status);
}

CodeIdentityReading CodeIdentity::of(int executable, const struct stat& status) {
    if (!isTrustworthyExecutable(status)) {
        return {};
    }
    auto identifier = readExtendedAttribute(executable, identifierAttribute);
    if (identifier.error != 0) {
        return {std::nullopt, identifier.error};
    }
    auto team = readExtendedAttribute(executable, teamAttribute);
    if (team.error != 0) {
        return {std::nullopt, team.error};
    }
    return {CodeIdentity{std::move(identifier.value), std::move(team.value)}, 0};
}

OwnTeamIdentity ownTeamIdentifier() {
    const UniqueFd self(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    if (!self) {
        return {std::nullopt, errno};
    }
    auto reading = CodeIdentity::of(self.get());
    if (!reading.identity) {
        return {std::nullopt, reading.error};
    }
    auto& team = reading.identity->team;
    if (!team || team->empty()) {
        return {};  // an empty team would match every unstamped peer
    }
    return {std::move(team), 0};
}

PeerRequirementCheck::FileKey PeerRequirementCheck::FileKey::of(const struct stat& status) {
    return {status.st_dev, status.st_ino, status.st_ctim.tv_sec, status.st_ctim.tv_nsec};
}

PeerRequirementCheck::Verdict PeerRequirementCheck::verify() {
    if (verified_) {
        const auto status = peer_.executableStatus();
        if (status && FileKey::of(*status) == *verified_ && isTrustworthyExecutable(*status)) {
            return {true, 0};
        }
        verified_.reset();
    }
    const UniqueFd executable = peer_.openExecutable();
    if (!executable) {
        return {false, errno};  // the peer's open reports its failure in errno
    }
    struct stat status {};
    if (::fstat(executable.get(), &status) != 0) {
        return {false, errno};
    }
    const auto reading = CodeIdentity::of(executable.get(), status);
    if (!reading.identity) {
        return {false, reading.error};
    }
    if (reading.identity->identifier != requirement_.identifier || reading.identity->team != requirement_.team) {
        return {};
    }
    if (changeTimeHasPassed(status)) {
        verified_ = FileKey::of(status);
    }
    return {true, 0};
}

}  // namespace zendrova
