/*
 * Reads the identity stamped on an executable as extended attributes and decides whether a
 * connected peer carries the required one. CodeIdentity::of first rejects files by type, owner and
 * mode, and reads both attributes only from a file that passes. PeerRequirementCheck::verify
 * builds on it and keeps the device, inode and change time of an accepted file, so a later call
 * can settle for a status lookup. A failed system call travels as its errno, apart from a negative
 * verdict.
 */
#include "zendrova/helper-protocol/CodeIdentity.hpp"

#include "zendrova/platform/ExtendedAttributes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>

namespace zendrova {

namespace {

// The mask picks out the group and other write bits: mode 0755 leaves 0 and passes, while 0775
// leaves 0020 and is rejected.
bool isTrustworthyExecutable(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_uid == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Whether any change made from now on would give the file another change time. Change times
// come from the kernel's coarse clock, so a change within the same tick as the last one may
// leave it as it was; while that tick lasts, the attributes just read are not remembered.
bool changeTimeHasPassed(const struct stat& status) {
    timespec now {};
    // Without a clock reading the answer is false, which costs no more than a repeated full check.
    if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) {
        return false;
    }
    // An equal time does not count as passed: for a change at 100 s and 4,000,000 ns, a clock
    // still showing that value gives false, and 100 s and 8,000,000 ns gives true.
    return now.tv_sec > status.st_ctim.tv_sec ||
           (now.tv_sec == status.st_ctim.tv_sec && now.tv_nsec > status.st_ctim.tv_nsec);
}

}  // namespace

SystemResult<std::optional<CodeIdentity>> CodeIdentity::of(int executable) {
    struct stat status {};
    if (::fstat(executable, &status) != 0) {
        return SystemFailure::ofErrno();
    }
    return of(executable, status);
}

SystemResult<std::optional<CodeIdentity>> CodeIdentity::of(int executable, const struct stat& status) {
    if (!isTrustworthyExecutable(status)) {
        return std::optional<CodeIdentity>();
    }
    auto identifier = readExtendedAttribute(executable, identifierAttribute);
    if (!identifier) {
        return SystemFailure{identifier.error()};
    }
    auto team = readExtendedAttribute(executable, teamAttribute);
    if (!team) {
        return SystemFailure{team.error()};
    }
    // Either field may be absent in the identity returned here, so callers test the fields as well
    // as the identity itself.
    return std::optional(CodeIdentity{std::move(*identifier), std::move(*team)});
}

SystemResult<std::optional<std::string>> ownTeamIdentifier() {
    const UniqueFd self(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    if (!self) {
        return SystemFailure::ofErrno();
    }
    auto reading = CodeIdentity::of(self.get());
    if (!reading) {
        return SystemFailure{reading.error()};
    }
    auto& identity = *reading;
    if (!identity || !identity->team || identity->team->empty()) {
        return std::optional<std::string>();  // an empty team would match every unstamped peer
    }
    return std::move(identity->team);
}

PeerRequirementCheck::FileKey PeerRequirementCheck::FileKey::of(const struct stat& status) {
    return {status.st_dev, status.st_ino, status.st_ctim.tv_sec, status.st_ctim.tv_nsec};
}

SystemResult<bool> PeerRequirementCheck::verify() {
    if (verified_) {
        // A failed status lookup is not reported from here; it leads to the full check, which
        // opens the file afresh and returns its own errno.
        const auto status = peer_.executableStatus();
        if (status && FileKey::of(*status) == *verified_ && isTrustworthyExecutable(*status)) {
            return true;
        }
        // Forgetting the key before the full check means that a failure or a "no" below leaves
        // nothing for the next call to accept.
        verified_.reset();
    }
    const auto executable = peer_.openExecutable();
    if (!executable) {
        return SystemFailure{executable.error()};
    }
    struct stat status {};
    // The status comes from the opened descriptor, so the remembered key and the attributes belong
    // to the same file.
    if (::fstat(executable->get(), &status) != 0) {
        return SystemFailure::ofErrno();
    }
    const auto reading = CodeIdentity::of(executable->get(), status);
    if (!reading) {
        return SystemFailure{reading.error()};
    }
    const auto& identity = *reading;
    // An absent attribute compares unequal to every string, even an empty one, so an unstamped
    // file fails here.
    if (!identity || identity->identifier != requirement_.identifier || identity->team != requirement_.team) {
        return false;
    }
    // The verdict stays true when the key is not kept; the next call then runs the full check
    // again.
    if (changeTimeHasPassed(status)) {
        verified_ = FileKey::of(status);
    }
    return true;
}

}  // namespace zendrova
