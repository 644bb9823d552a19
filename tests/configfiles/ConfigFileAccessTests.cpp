/*
 * Exercises how a ConfigFile meets the file system: reading blocks and instance names, taking the
 * instance lock and the configuration lock, and replacing the file through links, failures and
 * leftovers. The tests start from a temporary home without a configuration file, which seed()
 * writes where one is needed, and use a ConfigFile bound to the instance work. Contention is
 * produced within one process by opening the lock file a second time, since flock locks belong to
 * the open file description and not to the process. Many refusals are compared as whole
 * ConfigFileError values, so the kind of error and the value it carries both count.
 */
#include "ConfigFileFixture.hpp"

#include "zendrova/configuration/ConfigFileError.hpp"
#include "zendrova/configuration/Membership.hpp"
#include "zendrova/platform/DurableFile.hpp"
#include "zendrova/configuration/ConfigFileEdits.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <limits>
#include <regex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace zendrova {
namespace {

using test::ConfigFileFixture;
using Names = std::vector<std::string>;

TEST(ConfigFileErrorTest, MessagesAndEquality) {
    using E = ConfigFileError;
    const std::pair<E, std::string> cases[] = {
        {E::lockFailed(EACCES), "couldn't lock mesh configuration: Permission denied"},
        {E::instanceBusy("w"), "peer instance 'w' is busy"},
        {E::invalidInstance("a b"), "invalid peer instance 'a b'"},
        {E::instanceExists("w"), "peer instance 'w' already exists"},
        {E::instanceMissing("w"), "peer instance 'w' does not exist"},
        {E::missingRendezvous("w"), "peer instance 'w' needs at least one rendezvous endpoint"},
        {E::invalidExposePorts("invalid port in 'x'"), "Expose ports: invalid port in 'x'"},
        {E::noMemberList("w"),
         "peer instance 'w' has no member list; make this computer the owner or rejoin with an invite first"},
    };
    // The expected message is a std::string, so what() is compared by its text and not by its
    // pointer.
    for (const auto& [error, message] : cases) {
        EXPECT_EQ(error.what(), message);
        EXPECT_EQ(error.errorDescription(), message);
    }
    EXPECT_EQ(E::instanceBusy("w"), E::instanceBusy("w"));
    EXPECT_NE(E::instanceBusy("w"), E::instanceMissing("w"));
    // The errno is part of the value: two lock failures with different causes are different
    // errors.
    EXPECT_NE(E::lockFailed(EACCES), E::lockFailed(EIO));
}

TEST_F(ConfigFileFixture, ReadingAndListing) {
    // A configuration that doesn't exist yet is not an error: reading, listing and looking up a
    // block return normally.
    EXPECT_EQ(file.read(), "");
    EXPECT_EQ(ConfigFile::peerInstancesAt(configPath), Names{});
    EXPECT_EQ(file.readPeerBlock(), std::nullopt);

    // A block without a name is listed as default, and a repeated name is listed twice, in file
    // order. The name inside [[peer.web_service]] belongs to that table and adds no instance.
    seed("[[peer]]\nmesh_id = \"x\"\n\n[[peer]]\nname = \"work\"\n[other]\n[[peer]]\nname = 'work'\n"
         "[[peer.web_service]]\nname = \"ignored\"\n");
    EXPECT_EQ(ConfigFile::peerInstancesAt(configPath), (Names{"default", "work", "work"}));

    // The byte 0xff can't occur in UTF-8, and read() throws instead of handing such text on.
    seed("x = \"\xff\"\n");
    EXPECT_THROW(file.read(), std::system_error);
}

// The former name of the location still reads and assigns it, on copies too, for one release.
TEST_F(ConfigFileFixture, FormerLocationNameIsTheSamePath) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    ConfigFile copy = file;
    // Equal addresses show that url() gives the path member itself and not a duplicate. It must
    // also be the member of this copy, or the assignment below would move file instead.
    EXPECT_EQ(&copy.url(), &copy.path);
    EXPECT_EQ(std::as_const(copy).url(), configPath);
    copy.url() = configPath.parent_path() / "other.toml";
    EXPECT_EQ(copy.path, configPath.parent_path() / "other.toml");
    EXPECT_EQ(file.path, configPath);
#pragma GCC diagnostic pop
}

TEST_F(ConfigFileFixture, PeerLoginOfFirstBlock) {
    // Both blocks are named work and the first one wins, so the password is p and not second. The
    // revision written as 1_0 is expected to read as 0, while the plain 42 further down reads as
    // 42.
    seed("[[peer]]\nname = \"work\"\nrendezvous_endpoints = [\"zendrova://a\", 'b']\npassword = \"p\"\n"
         "mesh_id = \"id\"\ndisplay_name = \"D\"\nmesh_name = \"M\"\nmesh_name_rev = 1_0\nmesh_key = \"\"\n"
         "[[peer]]\nname = \"work\"\npassword = \"second\"\n");
    const PeerLogin expected{{"zendrova://a", "b"}, "p", "id", "D", "M", 0, true};
    EXPECT_EQ(file.readPeerBlock(), expected);

    seed("[[peer]]\nname = \"work\"\nmesh_name_rev = 42\n");
    EXPECT_EQ(file.readPeerBlock()->meshNameRev, 42u);
    EXPECT_FALSE(file.readPeerBlock()->holdsMeshKey);
}

TEST_F(ConfigFileFixture, ReadBlockDecodesLegacyWebServicesOfOurBlock) {
    seed("[[peer]]\nname = \"work\"\nmesh_id = \"m\"\n"
         "[[peer.web_service]]\nport = 8443\ntls = true\n"
         "[[peer]]\nname = \"home\"\n"
         "[[peer.web_service]]\nport = 9000\n");
    const auto block = file.readBlock(PeerSettings("work"));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->login.meshID, "m");
    EXPECT_EQ(block->settings.instance, "work");
    EXPECT_EQ(block->settings.exposePorts, std::vector<std::string>{"https://8443"});
    // An instance without a block gives nullopt, not a result filled from the settings passed in.
    EXPECT_EQ(ConfigFile({configPath, "gone"}).readBlock(PeerSettings("gone")), std::nullopt);
}

TEST_F(ConfigFileFixture, RewriteRefusalFollowsMeshIdMemberListAndMeshKey) {
    const auto dir = home.path() / "instance";
    std::filesystem::create_directories(dir);
    struct Case {
        std::string meshID;
        bool memberList, meshKey, legacy, refuses;
    };
    // The second and third rows differ only in the member list, which clears both legacy and
    // refuses. The third and fourth differ only in the mesh key, which brings the refusal back
    // while the login still doesn't count as legacy. The two answers are therefore separate and
    // can't stand in for each other.
    const Case cases[] = {
        {"id", false, true, false, false},
        {"", false, false, true, true},
        {"", true, false, false, false},
        {"", true, true, false, true},
    };
    for (const auto& c : cases) {
        // The cases share one directory, so a member list left by the case before has to go first.
        // Removing a file that isn't there is no error.
        std::filesystem::remove(dir / "members.bin");
        if (c.memberList) test::writeFile(dir / "members.bin", "");
        PeerLogin login;
        login.meshID = c.meshID;
        login.holdsMeshKey = c.meshKey;
        EXPECT_EQ(login.isLegacy(dir), c.legacy);
        EXPECT_EQ(login.refusesRewrite(dir), c.refuses);
    }
}

TEST_F(ConfigFileFixture, OwnershipRepairIsNeededForForeignOrOpenFiles) {
    // Neither file has been written by the test at this point, and absent files need no repair.
    EXPECT_FALSE(file.needsOwnershipRepair());
    seed("");
    struct Case {
        mode_t configMode, lockMode;
        bool needed;
    };
    test::writeFile(file.lockFile(), "");
    // One file open to others is enough to ask for repair: 0644 on the configuration or 0640 on
    // the lock, with the other file at 0600 each time.
    for (const auto& c : {Case{0600, 0600, false}, Case{0644, 0600, true}, Case{0600, 0640, true}}) {
        ::chmod(configPath.c_str(), c.configMode);
        ::chmod(file.lockFile().c_str(), c.lockMode);
        EXPECT_EQ(file.needsOwnershipRepair(), c.needed) << std::oct << c.configMode << " " << c.lockMode;
    }
    ::chmod(file.lockFile().c_str(), 0600);

    // A symbolic link counts as fine, whatever its target.
    const auto target = home.path() / "elsewhere.toml";
    test::writeFile(target, "");
    ::chmod(target.c_str(), 0644);
    std::filesystem::remove(configPath);
    std::filesystem::create_symlink(target, configPath);
    // The lock file is back at 0600, so the target's 0644 is the only thing left that could ask
    // for a repair.
    EXPECT_FALSE(file.needsOwnershipRepair());

    if (test::runningAsRoot()) {
        // The link is removed first so that seed() makes a real file at the path. With its mode at
        // 0600, the foreign owner is the only reason for repair. This part needs root because
        // giving a file away does.
        std::filesystem::remove(configPath);
        seed("");
        ::chmod(configPath.c_str(), 0600);
        ASSERT_EQ(::chown(configPath.c_str(), 65534, 65534), 0);
        EXPECT_TRUE(file.needsOwnershipRepair());
    }
}

TEST_F(ConfigFileFixture, InstanceLockTimesOutWithBusyAndRefusesBadNames) {
    // Besides finding the lock free, this call has to leave the lock file behind, since the open
    // below has no O_CREAT.
    ASSERT_FALSE(file.instanceOwnerIsBusy());
    // Another open file description, as another process would hold it.
    UniqueFd held(::open(file.instanceLockFile().c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(held);
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(file.instanceOwnerIsBusy());

    bool ran = false;
    // Zero and a negative timeout still make an attempt and then report busy; 0.2 has to hold out
    // for that long before it gives up.
    for (const double timeout : {0.0, -1.0, 0.2}) {
        const auto started = std::chrono::steady_clock::now();
        try {
            file.withInstanceLock(timeout, [&] { ran = true; });
            ADD_FAILURE() << "lock granted while held";
        } catch (const ConfigFileError& error) {
            EXPECT_EQ(error, ConfigFileError::instanceBusy("work"));
        }
        const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - started;
        // Only the lower bound is checked, with -1.0 counted as 0, so a slow machine can't fail
        // the test.
        EXPECT_GE(waited.count(), std::max(timeout, 0.0));
    }
    // The body must not have run in any of the three attempts.
    EXPECT_FALSE(ran);

    ::flock(held.get(), LOCK_UN);
    EXPECT_EQ(file.withInstanceLock(0, [] { return 7; }), 7);
    // Released again when the body throws.
    EXPECT_THROW(file.withInstanceLock(0, [] { throw std::runtime_error("body"); }), std::runtime_error);
    // Locking through the other descriptor succeeds only if the exception made withInstanceLock
    // give its lock back.
    EXPECT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    ::flock(held.get(), LOCK_UN);

    for (const char* bad : {"", "..", "a b", "a/b"}) {
        const ConfigFile invalid{configPath, bad};
        // The inner catch compares the error's value and throws it on, because EXPECT_THROW by
        // itself checks only the type.
        EXPECT_THROW(
            try { invalid.withInstanceLock(0, [] {}); } catch (const ConfigFileError& error) {
                EXPECT_EQ(error, ConfigFileError::invalidInstance(bad));
                throw;
            },
            ConfigFileError);
        EXPECT_THROW(invalid.instanceOwnerIsBusy(), ConfigFileError);
    }
    // The one entry is the directory of work. The bad names have to be refused before a directory
    // is created for them; a/b, for instance, would otherwise leave one called a.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(configPath.parent_path() / "peer"), {}), 1);
}

// A timeout too long for the clock, infinity among them, waits until the lock is granted; NaN is
// no length of time and is refused before anything waits; minus infinity tries once.
TEST_F(ConfigFileFixture, InstanceLockTimeoutsBeyondTheClock) {
    ASSERT_FALSE(file.instanceOwnerIsBusy());  // creates the lock file
    UniqueFd held(::open(file.instanceLockFile().c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(held);
    // 1e300 seconds is finite but far beyond what the clock's duration type can hold, so it needs
    // the same care as infinity.
    for (const double timeout : {std::numeric_limits<double>::infinity(), 1e300}) {
        SCOPED_TRACE(timeout);
        ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
        // Frees the lock after 200 ms, while withInstanceLock is already waiting or about to. The
        // jthread joins at the end of each round, and held is declared outside the loop, so the
        // descriptor outlives the thread.
        const std::jthread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            ::flock(held.get(), LOCK_UN);
        });
        // The lock must also be released on return, or the non-blocking flock at the start of the
        // next round would fail.
        EXPECT_NO_THROW(EXPECT_EQ(file.withInstanceLock(timeout, [] { return 7; }), 7));
    }

    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    // Comparisons with NaN are false, so a deadline made from it might never count as reached. The
    // lock is held here, so waiting would hang the test.
    EXPECT_THROW(file.withInstanceLock(std::numeric_limits<double>::quiet_NaN(), [] {}), std::invalid_argument);
    try {
        file.withInstanceLock(-std::numeric_limits<double>::infinity(), [] {});
        ADD_FAILURE() << "lock granted while held";
    } catch (const ConfigFileError& error) {
        EXPECT_EQ(error, ConfigFileError::instanceBusy("work"));
    }
}

TEST_F(ConfigFileFixture, ConfigLockFailureCarriesErrno) {
    std::filesystem::create_directories(file.lockFile());  // a directory cannot be opened read-write
    try {
        file.withConfigLock([] {});
        ADD_FAILURE() << "locked a directory";
    } catch (const ConfigFileError& error) {
        // The errno of the failed open has to arrive unchanged, as the message takes its reason
        // from it.
        EXPECT_EQ(error, ConfigFileError::lockFailed(EISDIR));
        EXPECT_STREQ(error.what(), "couldn't lock mesh configuration: Is a directory");
    }
}

TEST_F(ConfigFileFixture, ConfigLockExcludesOtherDescriptorsUntilReleased) {
    std::filesystem::create_directories(configPath.parent_path());
    file.withConfigLock([&] {
        UniqueFd other(::open(file.lockFile().c_str(), O_RDWR | O_CLOEXEC));
        // The second open conflicts although it is in the same process, because flock ties the
        // lock to the open file description.
        EXPECT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), -1);
        // The mode matters beyond this test: needsOwnershipRepair() reports a lock file that is
        // open to group or others.
        EXPECT_EQ(modeOf(file.lockFile()), 0600u);
    });
    UniqueFd after(::open(file.lockFile().c_str(), O_RDWR | O_CLOEXEC));
    EXPECT_EQ(::flock(after.get(), LOCK_EX | LOCK_NB), 0);
}

TEST_F(ConfigFileFixture, ReplacementThroughSymbolicLinkKeepsLink) {
    const auto realDir = home.path() / "dotfiles";
    std::filesystem::create_directories(realDir);
    std::filesystem::create_directories(configPath.parent_path());
    test::writeFile(realDir / "mesh.toml", "old\n");
    ::chmod((realDir / "mesh.toml").c_str(), 0644);
    // A relative link counts from the directory that holds it, here .zendrova, so it leads to
    // dotfiles/mesh.toml under home. Paths compare element by element, so the "./" has to be gone
    // from the resolved target for the check below to pass.
    std::filesystem::create_symlink("../dotfiles/./mesh.toml", configPath);

    EXPECT_EQ(resolvedTarget(file), realDir / "mesh.toml");
    replaceContents(file, "new\n");
    EXPECT_TRUE(std::filesystem::is_symlink(configPath));
    EXPECT_EQ(test::readFile(realDir / "mesh.toml"), "new\n");
    // The old target had mode 0644. The replacement comes out as 0600 and doesn't inherit the
    // wider mode.
    EXPECT_EQ(modeOf(realDir / "mesh.toml"), 0600u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(realDir), {}), 1);  // no temporary left

    // Removes the link and not its target. With no link at the path there is no resolved target,
    // and replaceContents creates the file at the path itself.
    std::filesystem::remove(configPath);
    EXPECT_EQ(resolvedTarget(file), std::nullopt);
    replaceContents(file, "plain\n");
    EXPECT_EQ(file.read(), "plain\n");
    EXPECT_EQ(modeOf(configPath), 0600u);

    const auto temporary = durableTemporaryPath(configPath).filename().string();
    // The name is a dot, the file's own name, an upper-case UUID and .tmp. The clean-up of
    // leftovers depends on this exact form, so a change here has to be made there too.
    EXPECT_TRUE(std::regex_match(temporary, std::regex(R"(\.config\.toml\.[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\.tmp)")))
        << temporary;
}

TEST_F(ConfigFileFixture, ReplacementFollowsEveryLinkAndFailsOnOneItCannotResolve) {
    // config.toml -> dotfiles/alias.toml -> real.toml: the file at the end gets the text and both
    // links stay, so the next reader through either name finds it.
    const auto dotfiles = home.path() / "dotfiles";
    std::filesystem::create_directories(dotfiles);
    std::filesystem::create_directories(configPath.parent_path());
    test::writeFile(dotfiles / "real.toml", "old\n");
    std::filesystem::create_symlink("real.toml", dotfiles / "alias.toml");
    std::filesystem::create_symlink("../dotfiles/alias.toml", configPath);
    // The second link holds just real.toml, which counts from dotfiles, where that link lies, and
    // not from the directory of the first link.
    EXPECT_EQ(resolvedTarget(file), dotfiles / "real.toml");
    replaceContents(file, "new\n");
    EXPECT_EQ(test::readFile(dotfiles / "real.toml"), "new\n");
    EXPECT_TRUE(std::filesystem::is_symlink(configPath));
    EXPECT_TRUE(std::filesystem::is_symlink(dotfiles / "alias.toml"));

    // Links that end nowhere: the write fails and neither link is replaced by a file.
    std::filesystem::remove(dotfiles / "alias.toml");
    // The alias now points back at config.toml, which points at the alias, so following the links
    // never reaches a file.
    std::filesystem::create_symlink("../.zendrova/config.toml", dotfiles / "alias.toml");
    try {
        replaceContents(file, "lost\n");
        ADD_FAILURE() << "a loop of links was written through";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ELOOP) << error.what();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(configPath));
    EXPECT_TRUE(std::filesystem::is_symlink(dotfiles / "alias.toml"));
    // The real file is no longer part of the chain, so its text has to be the one from the
    // successful write.
    EXPECT_EQ(test::readFile(dotfiles / "real.toml"), "new\n");
}

// A writer that died between creating its temporary file and the rename left the passwords in it.
// The next write removes exactly such leftovers: not a temporary file a live writer still holds,
// and no name of another form.
TEST_F(ConfigFileFixture, WritesRemoveOnlyLeftoversOfDeadWriters) {
    // The block has a mesh_id, so the write below isn't refused as the rewrite of a block that
    // lacks one.
    seed("[[peer]]\nname = \"work\"\nmesh_id = \"m\"\nrendezvous_endpoints = [\"zendrova://rv\"]\n");
    const auto dir = configPath.parent_path();
    const auto dead = durableTemporaryPath(configPath);
    test::writeFile(dead, "password = \"secret\"\n");
    const auto live = durableTemporaryPath(configPath);
    test::writeFile(live, "in progress");
    // A held flock is what marks a temporary file as being in use, and a read-only descriptor is
    // enough to take it. It stays open until the end of the test, so the file counts as live
    // during the write; the dead file has no such lock.
    const UniqueFd liveWriter(::open(live.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(liveWriter.get(), LOCK_EX), 0);
    auto lowerCase = dead.filename().string();
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which a plain char can give.
    std::transform(lowerCase.begin(), lowerCase.end(), lowerCase.begin(), [](unsigned char c) { return std::tolower(c); });
    // Near misses, each wrong in one way: a lower-case name, a part that is no UUID, no such part,
    // no leading dot, and the name of another file. For the fourth, the temporary name for x
    // starts with ".x.", and substr(3) cuts that off to leave the UUID and .tmp.
    const std::vector<std::string> others = {
        lowerCase, ".config.toml.not-a-uuid.tmp", ".config.toml.tmp",
        "config.toml." + durableTemporaryPath("x").filename().string().substr(3),
        ".other.toml" + dead.filename().string().substr(std::string(".config.toml").size()),
    };
    for (const auto& name : others) {
        test::writeFile(dir / name, "not ours");
    }

    file.write(settingsFor("work"), "pw");
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_TRUE(std::filesystem::exists(live));
    for (const auto& name : others) {
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    }
    EXPECT_TRUE(isDurableTemporaryName(dead.filename().string(), "config.toml"));
}

TEST_F(ConfigFileFixture, FailedReplacementLeavesFileAndNoTemporary) {
    seed("kept\n");
    const auto dir = configPath.parent_path();
    // The two branches fail at different steps. Without write permission on the directory the
    // temporary file can't even be created; as root it can, and the rename onto the directory sub
    // fails, so there the temporary file has to be cleaned up.
    if (test::runningAsRoot()) {
        // Root ignores directory permissions; a target that is a directory fails the rename instead.
        const ConfigFile ontoDirectory{dir / "sub", "work"};
        std::filesystem::create_directories(dir / "sub" / "x");
        EXPECT_THROW(replaceContents(ontoDirectory, "new\n"), std::system_error);
    } else {
        ::chmod(dir.c_str(), 0500);
        EXPECT_THROW(replaceContents(file, "new\n"), std::system_error);
        ::chmod(dir.c_str(), 0700);
    }
    EXPECT_EQ(contents(), "kept\n");
    // The temporary file for sub would lie beside it, in this same directory, so the loop covers
    // both branches.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
    }
}

TEST_F(ConfigFileFixture, SomethingOtherThanAFileIsRefusedWithoutBlocking) {
    const auto dir = configPath.parent_path();
    const auto fifo = dir / "fifo";
    struct Case {
        const char* name;
        std::function<bool()> arrange;  // false: the case cannot be set up here
    };
    const Case cases[] = {
        {"FIFO", [&] { return ::mkfifo(configPath.c_str(), 0600) == 0; }},
        {"link to a FIFO", [&] { return ::symlink(fifo.c_str(), configPath.c_str()) == 0; }},
        {"directory", [&] { return ::mkdir(configPath.c_str(), 0700) == 0; }},
        // A null device of its own (only root may make one), so that nothing outside is touched.
        {"device", [&] { return ::mknod(configPath.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; }},
    };
    // The error names the configured path, also where that is a link and the FIFO lies elsewhere.
    const auto expected = ConfigFileError::notRegularFile(configPath.string());
    for (const auto& c : cases) {
        // Clears what the case before left at the path, and its lock file too, so that the cases
        // don't affect each other.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Without root, mknod fails and the device case is skipped instead of counted as a
        // failure.
        if (!c.arrange()) {
            continue;
        }
        // Opening a FIFO for reading normally waits until a writer opens it. The result tells
        // whether the three operations came back without one, so a hang becomes a failed check.
        const auto released = test::finishesWithoutAWriter(configPath, [&] {
            for (const auto& operation : std::initializer_list<std::function<void()>>{
                     [&] { file.read(); },
                     [&] { file.write(settingsFor("work"), "pw"); },
                     [&] { ConfigFile::peerInstancesAt(configPath); },
                 }) {
                try {
                    operation();
                    ADD_FAILURE() << c.name << ": accepted";
                } catch (const ConfigFileError& error) {
                    EXPECT_EQ(error, expected) << c.name << ": " << error.what();
                } catch (const std::exception& error) {
                    ADD_FAILURE() << c.name << ": " << error.what();
                }
            }
        });
        EXPECT_TRUE(released) << c.name << ": blocked";
        // The lock was given back, and the thing at the path was left alone.
        const UniqueFd lock(::open(file.lockFile().c_str(), O_RDWR | O_CLOEXEC));
        // The refused write has to release the configuration lock on its way out, or this second
        // descriptor couldn't take it.
        EXPECT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0) << c.name;
        // symlink_status doesn't follow links, so a link that had been replaced by a regular file
        // would be noticed.
        EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(configPath))) << c.name;
    }
    EXPECT_EQ(expected.errorDescription(), "mesh configuration '" + configPath.string() + "' is not a regular file");
}

// Makes directory permissions bind this process even when it runs as root.
void dropFileModeOverride() {
    // The pid 0 stands for the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the interface passes 64 capability bits as two 32-bit halves, so the kernel
    // fills two elements; a single one would be overrun.
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) == 0) {
        // Both capabilities have numbers below 32 and so lie in the first element.
        // CAP_DAC_READ_SEARCH has to go as well, since it would be enough to read the directory by
        // itself.
        data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        ::syscall(SYS_capset, &header, data);
    }
}

TEST_F(ConfigFileFixture, ReplacementThatWentThroughIsReportedAsWritten) {
    // A directory that may be written but not read: the rename works, the directory cannot be
    // opened for its flush afterwards.
    seed("old\n");
    const auto dir = configPath.parent_path();
    ASSERT_EQ(::chmod(dir.c_str(), 0300), 0);
    // The capabilities are dropped in a child, so the test process keeps its own for the tests
    // that follow.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dropFileModeOverride();
        // Checks the premise first: if the directory can still be opened, the flush wouldn't fail
        // and a success would mean nothing.
        if (::open(dir.c_str(), O_RDONLY | O_DIRECTORY) >= 0) {
            ::_exit(3);  // the directory is still readable: this would show nothing
        }
        // The child leaves through _exit on each path, so it doesn't go on running the test, tear
        // down the shared temporary directory or print buffered output a second time. The exit
        // status is its only report to the parent.
        try {
            replaceContents(file, "new\n");
            ::_exit(0);
        } catch (...) {
            ::_exit(1);
        }
    }
    int status = 0;
    // The parent waits before it restores the permissions, or the child might find the directory
    // readable again.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(dir.c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported as failed, 3: directory still readable";
    EXPECT_EQ(contents(), "new\n");
}

TEST_F(ConfigFileFixture, MembershipIsJoinedByBlockOrSettings) {
    // Built from the same home, so the lookups below that pass no settings go to the file seed()
    // writes.
    const MeshPaths paths{home.path()};
    EXPECT_FALSE(Membership::isJoined(paths, "work", std::nullopt));
    // Settings count only if they name a rendezvous endpoint: an empty list is not joined, while
    // the default rv.example is.
    EXPECT_FALSE(Membership::isJoined(paths, "work", settingsFor("work", {})));
    EXPECT_TRUE(Membership::isJoined(paths, "work", settingsFor("work")));
    seed("[[peer]]\nname = \"work\"\nrendezvous_endpoints = [\"zendrova://a\"]\n");
    EXPECT_TRUE(Membership::isJoined(paths, "work", std::nullopt));
    // The same rule holds for the block on disk: it exists, but its empty endpoint list means that
    // the instance hasn't joined.
    seed("[[peer]]\nname = \"work\"\nrendezvous_endpoints = []\n");
    EXPECT_FALSE(Membership::isJoined(paths, "work", std::nullopt));
}

}  // namespace
}  // namespace zendrova
