// The requirement a connected peer's code must meet, checked again before each message: a peer
// that has since run another program, or whose executable lost its identity, owner or modes, is
// no longer trusted, even though the check remembers what it verified.

#include "CodeIdentity.hpp"

#include "zendrova/platform/ExtendedAttributes.hpp"
#include "zendrova/platform/SeqpacketSocket.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace zendrova {
namespace {

namespace fs = std::filesystem;

const PeerRequirement requirementOfTeam{"com.zendrova.app", "ZTESTTEAM1"};

void stampAs(const fs::path& file, const std::string& identifier, const std::string& team) {
    writeExtendedAttribute(file, CodeIdentity::identifierAttribute, identifier);
    writeExtendedAttribute(file, CodeIdentity::teamAttribute, team);
}

// Root-owned copies of the shell: one stamped with the required identity, a second stamped the
// same, one unstamped. The peer runs the first; on a line on its standard input it executes the
// program named there, which waits for its input to end.
class PeerRequirementFixture {
public:
    PeerRequirementFixture() {
        for (const auto* name : {"stamped", "stamped-twin", "unstamped"}) {
            fs::copy_file("/bin/sh", program(name));
            fs::permissions(program(name), fs::perms(0755));
        }
        stampAs(program("stamped"), requirementOfTeam.identifier, requirementOfTeam.team);
        stampAs(program("stamped-twin"), requirementOfTeam.identifier, requirementOfTeam.team);
        listener_ = Seqpacket::listen(directory_.path() / "peer.sock", 0600);
    }

    ~PeerRequirementFixture() {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
    }
    PeerRequirementFixture(const PeerRequirementFixture&) = delete;
    PeerRequirementFixture& operator=(const PeerRequirementFixture&) = delete;

    fs::path program(const std::string& name) const { return directory_.path() / name; }

    // Starts the peer on the stamped shell and returns the helper's end of its connection.
    UniqueFd connectPeer() {
        int commands[2];
        if (::pipe(commands) != 0) {
            return {};
        }
        const std::string shell = program("stamped").string();
        const std::string socketPath = (directory_.path() / "peer.sock").string();
        child_ = ::fork();
        if (child_ == 0) {
            const int socket = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);  // kept across both execs
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strcpy(address.sun_path, socketPath.c_str());
            if (socket < 0 || ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::dup2(commands[0], STDIN_FILENO) < 0) {
                ::_exit(1);
            }
            ::close(commands[1]);
            ::execl(shell.c_str(), "sh", "-c", "read program; exec \"$program\" -c 'read line'", nullptr);
            ::_exit(127);
        }
        ::close(commands[0]);
        commands_.reset(commands[1]);
        auto accepted = Seqpacket::accept(listener_.get());
        return accepted ? std::move(*accepted) : UniqueFd();
    }

    // Makes the peer execute `next`.
    void execute(const fs::path& next) {
        const std::string line = next.string() + "\n";
        ASSERT_EQ(::write(commands_.get(), line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }

private:
    test::TemporaryDirectory directory_;
    UniqueFd listener_;
    UniqueFd commands_;
    pid_t child_ = -1;
};

// Waits until the peer runs `program` (its exec is not synchronised with the test).
bool awaitPeerRunning(const PeerProcess& peer, const fs::path& program) {
    struct stat expected {};
    if (::stat(program.c_str(), &expected) != 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        const auto status = peer.executableStatus();
        if (status && status->st_ino == expected.st_ino && status->st_dev == expected.st_dev) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

struct RecheckCase {
    const char* name;
    // What happens between admission and the next message.
    std::function<void(PeerRequirementFixture&, const PeerProcess&)> change;
    bool holdsAfter;
};

void PrintTo(const RecheckCase& recheck, std::ostream* out) {
    *out << recheck.name;
}

class PeerRequirementRecheckTest : public ::testing::TestWithParam<RecheckCase> {
protected:
    void SetUp() override {
        if (!test::runningAsRoot()) {
            GTEST_SKIP() << "needs root: the identity attributes are in the security namespace and the "
                            "executables must be root's";
        }
    }
};

TEST_P(PeerRequirementRecheckTest, JudgesEachMessageOnWhatThePeerRunsNow) {
    PeerRequirementFixture fixture;
    const UniqueFd connection = fixture.connectPeer();
    ASSERT_TRUE(connection);
    const auto peer = PeerProcess::of(connection.get());
    ASSERT_TRUE(peer) << std::strerror(peer.error());
    ASSERT_TRUE(awaitPeerRunning(*peer, fixture.program("stamped")));
    PeerRequirementCheck check(requirementOfTeam, *peer);
    ASSERT_TRUE(check.holds());
    ASSERT_TRUE(check.holds());  // remembered by now, unless stamped within this clock tick

    GetParam().change(fixture, *peer);
    EXPECT_EQ(check.holds(), GetParam().holdsAfter);
    EXPECT_EQ(check.holds(), GetParam().holdsAfter);  // the verdict does not depend on the history
}

const auto stampedProgramOf = [](const PeerRequirementFixture& fixture) { return fixture.program("stamped"); };

INSTANTIATE_TEST_SUITE_P(
    Cases, PeerRequirementRecheckTest,
    ::testing::Values(
        RecheckCase{"NothingChanges", [](auto&, const auto&) {}, true},
        RecheckCase{"ExecutesAnUnstampedProgram",
                    [](auto& fixture, const auto& peer) {
                        fixture.execute(fixture.program("unstamped"));
                        ASSERT_TRUE(awaitPeerRunning(peer, fixture.program("unstamped")));
                    },
                    false},
        RecheckCase{"ExecutesAnotherStampedProgram",
                    [](auto& fixture, const auto& peer) {
                        fixture.execute(fixture.program("stamped-twin"));
                        ASSERT_TRUE(awaitPeerRunning(peer, fixture.program("stamped-twin")));
                    },
                    true},
        RecheckCase{"ItsExecutableIsStampedForAnotherTeam",
                    [](auto& fixture, const auto&) {
                        writeExtendedAttribute(stampedProgramOf(fixture), CodeIdentity::teamAttribute, "OTHERTEAM9");
                    },
                    false},
        RecheckCase{"ItsExecutableLosesItsIdentifier",
                    [](auto& fixture, const auto&) {
                        ASSERT_EQ(::removexattr(stampedProgramOf(fixture).c_str(), CodeIdentity::identifierAttribute), 0);
                    },
                    false},
        RecheckCase{"ItsExecutableIsStampedAgainAlike",
                    [](auto& fixture, const auto&) {
                        stampAs(stampedProgramOf(fixture), requirementOfTeam.identifier, requirementOfTeam.team);
                    },
                    true},
        RecheckCase{"ItsExecutableIsGivenToAUser",
                    [](auto& fixture, const auto&) { ASSERT_EQ(::chown(stampedProgramOf(fixture).c_str(), 1000, -1), 0); },
                    false},
        RecheckCase{"ItsExecutableBecomesGroupWritable",
                    [](auto& fixture, const auto&) { ASSERT_EQ(::chmod(stampedProgramOf(fixture).c_str(), 0775), 0); },
                    false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zendrova
