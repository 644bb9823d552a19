#include "CodeIdentity.hpp"

#include "platform/ExtendedAttributes.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace zendrova {

std::optional<CodeIdentity> CodeIdentity::of(int executable) {
    struct stat status {};
    if (::fstat(executable, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != 0 ||
        (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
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

std::string PeerRequirement::text() const {
    return "identifier \"" + identifier + "\" and anchor apple generic and certificate leaf[subject.OU] = \"" + team +
           "\"";
}

bool PeerRequirement::isSatisfiedBy(const PeerProcess& peer) const {
    const UniqueFd executable = peer.openExecutable();
    if (!executable) {
        return false;
    }
    const auto identity = CodeIdentity::of(executable.get());
    return identity && identity->identifier == identifier && identity->team == team;
}

}  // namespace zendrova
