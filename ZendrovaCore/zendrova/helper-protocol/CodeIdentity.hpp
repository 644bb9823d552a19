// Internal to the library: not installed.
#pragma once

#include "zendrova/platform/PeerProcess.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace zendrova {

// An executable's code identity: two attributes in the security namespace, which only a process
// with CAP_SYS_ADMIN can set, so an ordinary user can neither forge them nor carry them to a copy.
struct CodeIdentity {
    static constexpr const char* identifierAttribute = "security.zendrova.identifier";
    static constexpr const char* teamAttribute = "security.zendrova.team";

    std::optional<std::string> identifier;
    std::optional<std::string> team;

    // The identity of an open executable: absent when the file is not a root-owned regular file
    // that neither group nor others may write (anything else could be rewritten after it was
    // stamped), and the failed system call's errno when the file or its attributes could not be
    // read.
    static SystemResult<std::optional<CodeIdentity>> of(int executable);
    // The same for an executable whose status the caller has just read.
    static SystemResult<std::optional<CodeIdentity>> of(int executable, const struct stat& status);

    bool operator==(const CodeIdentity&) const = default;
};

// The team identity of the running helper, from /proc/self/exe: absent when the executable is
// not stamped (or not root's alone), and the failed system call's errno when it could not be
// looked at.
SystemResult<std::optional<std::string>> ownTeamIdentifier();

// What a peer's code must be to talk to the helper.
struct PeerRequirement {
    std::string identifier;
    std::string team;

    bool operator==(const PeerRequirement&) const = default;
};

// A requirement checked at admission and again before every message of one connection. The full
// check opens the peer's executable race-free through its pidfd and reads its attributes. Later
// checks stat the executable and repeat the full check only when it is another file (device or
// inode) or the same file changed since (its change time moves with every attribute, owner or
// mode change), so a message is never judged on an identity its executable no longer carries.
class PeerRequirementCheck {
public:
    PeerRequirementCheck(PeerRequirement requirement, const PeerProcess& peer)
        : requirement_(std::move(requirement)), peer_(peer) {}

    // Whether the peer's code satisfies the requirement, or the errno of the system call that kept
    // the check from a verdict (the executable could not be opened or read, out of descriptors,
    // say).
    SystemResult<bool> verify();

private:
    struct FileKey {
        dev_t device;
        ino_t inode;
        std::int64_t changeSeconds;
        long changeNanoseconds;
        bool operator==(const FileKey&) const = default;

        static FileKey of(const struct stat& status);
    };

    PeerRequirement requirement_;
    const PeerProcess& peer_;
    std::optional<FileKey> verified_;
};

}  // namespace zendrova
