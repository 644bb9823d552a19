/*
 * Tests how an instance's state files are deleted, alone or together with its block in the
 * configuration file. Each test starts with a filled instance directory, calls one of the purging
 * methods and checks which files are left. Two rules run through the tests: nothing is deleted
 * while another holder has the instance lock, and with writeRemoving the configuration must be
 * rewritten successfully before any state goes.
 */
#include "ConfigFileFixture.hpp"

#include "zendrova/configuration/ConfigFileError.hpp"

#include <fcntl.h>
#include <sys/file.h>

namespace zendrova {
namespace {

class InstanceRemovalTest : public test::ConfigFileFixture {
protected:
    // Four of the files are instance state. The fifth, user.txt, is foreign and has to survive
    // each purge. No configuration file is written here, so a test without seed starts with none.
    void SetUp() override {
        std::filesystem::create_directories(instanceDir);
        for (const char* name : {"identity.key", "noise_static.key", "state.db", "members.bin", "user.txt"}) {
            test::writeFile(instanceDir / name, "x");
        }
    }
    bool has(const char* name) const { return std::filesystem::exists(instanceDir / name); }
    // Holds the instance lock like the instance's running daemon.
    UniqueFd holdInstanceLock() const {
        // A flock lock belongs to the open file description, so it conflicts with a second open of
        // the file even within this process. It lasts as long as the returned descriptor, which
        // the caller must therefore keep.
        UniqueFd fd(::open(file.instanceLockFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        EXPECT_EQ(::flock(fd.get(), LOCK_EX | LOCK_NB), 0);
        return fd;
    }

    // The base class is constructed first, so configPath is already set when this member is
    // initialised from it.
    const std::filesystem::path instanceDir = configPath.parent_path() / "peer" / "work";
};

TEST_F(InstanceRemovalTest, PurgeIfUnconfiguredOnlyWithoutBlock) {
    seed("[[peer]]\nname = \"work\"\n");
    EXPECT_FALSE(file.purgeIfUnconfigured());
    EXPECT_TRUE(has("state.db"));

    seed("[[peer]]\nname = \"other\"\n");
    EXPECT_TRUE(file.purgeIfUnconfigured());
    EXPECT_FALSE(has("state.db"));
    EXPECT_FALSE(has("identity.key"));
    EXPECT_TRUE(has("user.txt"));
    // The lock file stays. If it were deleted, another process could create and lock a new file of
    // that name while the old one is still held.
    EXPECT_TRUE(has("instance.lock"));
}

TEST_F(InstanceRemovalTest, RunningDaemonBlocksEveryPurge) {
    seed("");
    // The variable has to live to the end of the test, since its destruction would release the
    // lock.
    const auto held = holdInstanceLock();
    EXPECT_THROW(file.purgeIfUnconfigured(), ConfigFileError);
    EXPECT_THROW(file.purgeIdentity(0.1), ConfigFileError);
    EXPECT_THROW(file.writeRemoving(0), ConfigFileError);
    EXPECT_TRUE(has("identity.key"));
    EXPECT_TRUE(has("state.db"));
}

TEST_F(InstanceRemovalTest, PurgeIdentityLeavesStateAndConfiguration) {
    file.purgeIdentity(0);
    EXPECT_FALSE(has("identity.key"));
    EXPECT_FALSE(has("noise_static.key"));
    EXPECT_TRUE(has("state.db"));
    // Purging the identity must not create a configuration file as a side effect.
    EXPECT_FALSE(std::filesystem::exists(configPath));
    EXPECT_NO_THROW(file.purgeIdentity(0));  // nothing left to delete is no error
}

// The web service table goes with the block it belongs to, while the text before it and the block
// of "home" stay as they were.
TEST_F(InstanceRemovalTest, WriteRemovingDropsBlockThenPurges) {
    seed("a = 1\n[[peer]]\nname = \"work\"\n[[peer.web_service]]\nport = 1\n[[peer]]\nname = \"home\"\n");
    file.writeRemoving(0);
    EXPECT_EQ(contents(), "a = 1\n[[peer]]\nname = \"home\"\n");
    EXPECT_EQ(modeOf(configPath), 0600u);
    EXPECT_FALSE(has("state.db"));
    EXPECT_TRUE(has("user.txt"));
}

// A missing configuration file counts as one without the block, and it is not created.
TEST_F(InstanceRemovalTest, WriteRemovingWithoutFileStillPurges) {
    file.writeRemoving(0);
    EXPECT_FALSE(std::filesystem::exists(configPath));
    EXPECT_FALSE(has("members.bin"));
}

TEST_F(InstanceRemovalTest, FailedRewriteKeepsState) {
    // A dangling link names a target in a directory that does not exist: the rewrite fails.
    std::filesystem::create_directories(configPath.parent_path());
    std::filesystem::create_symlink(home.path() / "missing" / "config.toml", configPath);
    // The state is purged only after the rewrite, so this failure leaves the instance complete:
    // its block is still configured and its files are still there.
    EXPECT_THROW(file.writeRemoving(0), std::system_error);
    EXPECT_TRUE(has("state.db"));
}

}  // namespace
}  // namespace zendrova
