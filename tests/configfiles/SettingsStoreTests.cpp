/*
 * Exercises SettingsStore on real files in a temporary directory: what is saved, with which modes,
 * and what loading makes of missing, damaged or foreign files. Loads answer with nothing or an
 * empty list, while a save that can't be done throws. Cases that could block, or that change the
 * process for good, run in a forked child whose exit status carries the result back. The last test
 * needs no files and covers how a finished configuration write is merged into settings edited in
 * the meantime.
 */
#include "zendrova/configuration/ConfigurationJson.hpp"
#include "zendrova/configuration/ConfigWriteReconciler.hpp"
#include "zendrova/configuration/SettingsStore.hpp"

#include "zendrova/common/JsonRecord.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <iterator>

namespace zendrova {
namespace {

// Follows symbolic links, so a link gives its target's mode. The mask keeps the permission bits
// together with setuid, setgid and sticky, so an unexpected special bit fails a comparison too. If
// stat fails, the zeroed struct yields 0.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class SettingsStoreTest : public testing::Test {
protected:
    // Must stay declared before the store: members are initialised in order, and the store's path
    // is built from this one.
    const test::TemporaryDirectory root;
    const SettingsStore store{root.path() / "app" / "meshes" / "work"};
};

TEST_F(SettingsStoreTest, SavesCreatePrivateDirectoryAndFiles) {
    PeerSettings settings("work");
    settings.displayName = "Work";
    settings.rendezvousEndpoints = {"zendrova://rv"};
    store.saveSettings(settings);
    store.savePeerOrder({"b", "a"});
    store.saveSnapshot("snap ✓");
    store.setStoppedByUser(true);

    EXPECT_EQ(modeOf(store.dir), 0700u);
    // The missing parent directories are created by the store too, and must be just as private.
    EXPECT_EQ(modeOf(store.dir.parent_path()), 0700u);
    for (const auto name : {SettingsStore::settingsFile, SettingsStore::peerOrderFile, SettingsStore::snapshotFile}) {
        EXPECT_EQ(modeOf(store.dir / name), 0600u) << name;
    }
    EXPECT_EQ(store.loadSettings(), settings);
    EXPECT_EQ(store.loadPeerOrder(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(test::readFile(store.dir / SettingsStore::peerOrderFile), R"(["b","a"])");
    EXPECT_EQ(store.loadSnapshot(), "snap ✓");
    EXPECT_TRUE(store.isStoppedByUser());

    // Repeated on purpose: resetting a flag that is already gone must be harmless, and the same
    // holds for clearing the snapshot below.
    store.setStoppedByUser(false);
    store.setStoppedByUser(false);
    EXPECT_FALSE(store.isStoppedByUser());
    store.clearSnapshot();
    store.clearSnapshot();
    EXPECT_EQ(store.loadSnapshot(), std::nullopt);
}

TEST_F(SettingsStoreTest, UnreadableFilesLoadAsNothing) {
    EXPECT_EQ(store.loadSettings(), std::nullopt);
    EXPECT_EQ(store.loadPeerOrder(), std::vector<std::string>{});
    // Nothing has been saved yet, so the directory must exist before files are written into it by
    // hand.
    store.ensureDirectory();
    test::writeFile(store.dir / SettingsStore::peerOrderFile, "[\"a\", 3");
    EXPECT_EQ(store.loadPeerOrder(), std::vector<std::string>{});
    // Valid JSON this time, but one element is not a string. The whole list is dropped rather than
    // just the 3, so "a" is not returned.
    test::writeFile(store.dir / SettingsStore::peerOrderFile, "[\"a\", 3]");
    EXPECT_EQ(store.loadPeerOrder(), std::vector<std::string>{});

    // Settings written by an older build without "portsAccess".
    auto json = toJSON(PeerSettings("work"));
    // A missing key makes the whole load fail instead of being filled with a default.
    json.erase("portsAccess");
    test::writeFile(store.dir / SettingsStore::settingsFile, json.dump());
    EXPECT_EQ(store.loadSettings(), std::nullopt);
    test::writeFile(store.dir / SettingsStore::settingsFile, "not json");
    EXPECT_EQ(store.loadSettings(), std::nullopt);
}

TEST_F(SettingsStoreTest, FIFOsInPlaceOfFilesLoadAsNothingWithoutBlocking) {
    store.ensureDirectory();
    // One FIFO is planted per round and removed at its end, so a block can be pinned on the file
    // named in the message.
    for (const auto name : {SettingsStore::settingsFile, SettingsStore::peerOrderFile, SettingsStore::snapshotFile}) {
        const auto path = store.dir / name;
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        const bool finished = test::finishesWithoutAWriter(path, [&] {
            EXPECT_EQ(store.loadSettings(), std::nullopt);
            EXPECT_EQ(store.loadPeerOrder(), std::vector<std::string>{});
            EXPECT_EQ(store.loadSnapshot(), std::nullopt);
        });
        EXPECT_TRUE(finished) << name << ": blocked";
        std::filesystem::remove(path);
    }
}

// Runs `body` in a forked child and returns its wait status; the child dies of SIGALRM when the
// body blocks for more than five seconds.
int statusOfChild(const std::function<int()>& body) {
    // The child leaves through _exit, so the fixture's destructors and the exit handlers don't run
    // in the copy, and the temporary directory survives for the parent. A failed expectation
    // inside the body would stay in the child; results have to travel in the exit code.
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(5);
        ::_exit(body());
    }
    // If waitpid fails, -1 remains. Its low seven bits are all set, so WIFEXITED is false and the
    // caller sees a failure.
    int status = -1;
    ::waitpid(child, &status, 0);
    return status;
}

// Refuses every way of changing a file's mode afterwards, so what a file was created with is what
// it keeps.
void refuseModeChanges() {
    // The first instruction loads the system call number. Jump offsets count from the following
    // instruction, so 3, 2 and 1 all land on the last line, which fails the call with EPERM; other
    // numbers fall through to the allow. Adding or removing a line means recounting these offsets.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_chmod, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fchmod, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fchmodat, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // An unprivileged process may install a filter only after giving up new privileges, hence the
    // order. Exit code 99 tells a filter that could not be installed from a failed save, which
    // gives 1.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        ::_exit(99);
    }
}

TEST_F(SettingsStoreTest, FilesArePrivateFromTheirCreation) {
    store.ensureDirectory();
    // With the umask letting others read and no way to change a mode afterwards, the files must be
    // created 0600 to end up 0600.
    const int status = statusOfChild([&] {
        ::umask(022);
        // Done in the child because an installed filter can't be removed, and the umask belongs to
        // the whole process. Under umask 022 a file requested with 0666 would come out as 0644,
        // while 0600 stays 0600.
        refuseModeChanges();
        try {
            store.saveSettings(PeerSettings("work"));
            store.saveSnapshot("snap");
        } catch (const std::exception&) {
            return 1;
        }
        return 0;
    });
    // The exit code has a meaning only after a normal exit, so a child killed by the alarm is
    // caught here first.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a save failed";
    for (const auto name : {SettingsStore::settingsFile, SettingsStore::snapshotFile}) {
        EXPECT_EQ(modeOf(store.dir / name), 0600u) << name;
    }
}

TEST_F(SettingsStoreTest, SavesGoThroughLinksAndRefuseFIFOs) {
    store.ensureDirectory();
    // An existing file that others could read is made private; a symbolic link stays a link and
    // its target gets the data.
    const auto target = root.path() / "elsewhere";
    // Starts out readable by others, so the 0600 expected below must come from the save.
    test::writeFile(target, "old");
    ::chmod(target.c_str(), 0644);
    std::filesystem::create_symlink(target, store.dir / SettingsStore::snapshotFile);
    store.saveSnapshot("new");
    EXPECT_TRUE(std::filesystem::is_symlink(store.dir / SettingsStore::snapshotFile));
    EXPECT_EQ(test::readFile(target), "new");
    EXPECT_EQ(modeOf(target), 0600u);
    // An empty snapshot is a stored value, unlike a missing one, which loads as nullopt.
    store.saveSnapshot("");
    EXPECT_EQ(store.loadSnapshot(), "");

    // A FIFO in the file's place is refused rather than waited on for a reader.
    const auto fifo = store.dir / SettingsStore::settingsFile;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int status = statusOfChild([&] {
        // The codes are turned round here: 0 means the save threw a system error, 1 that it
        // returned as if it had worked. A save that waits for a reader is ended by the alarm and
        // fails the check on a normal exit.
        try {
            store.saveSettings(PeerSettings("work"));
            return 1;
        } catch (const std::system_error&) {
            return 0;
        }
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// Each stored file replaced by something that is not a regular file, or by one far too large for
// the store: loading gives nothing at once (a FIFO without a writer would block a plain open) and
// leaves the thing in place.
TEST_F(SettingsStoreTest, FilesThatAreNotOursLoadAsNothingWithoutBlocking) {
    using Plant = std::function<void(const std::filesystem::path&)>;
    // The oversized file holds 2 << 20 = 2097152 letters between quotes. That is a well-formed
    // JSON string, so broken quoting can't be why it is turned down.
    const std::vector<std::pair<std::string_view, Plant>> cases{
        {"FIFO", [](const auto& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"directory", [](const auto& path) { std::filesystem::create_directory(path); }},
        {"oversized file",
         [](const auto& path) { test::writeFile(path, "\"" + std::string(2 << 20, 'x') + "\""); }},
    };
    const auto names = {SettingsStore::settingsFile, SettingsStore::peerOrderFile,
                        SettingsStore::snapshotFile};
    for (const auto& [kind, plant] : cases) {
        SCOPED_TRACE(kind);
        // Each kind starts from an empty directory, since a plant such as mkfifo fails on a name
        // that exists.
        std::filesystem::remove_all(store.dir);
        store.ensureDirectory();
        for (const auto name : names) {
            plant(store.dir / name);
        }
        EXPECT_EQ(store.loadSettings(), std::nullopt);
        EXPECT_EQ(store.loadPeerOrder(), std::vector<std::string>{});
        EXPECT_EQ(store.loadSnapshot(), std::nullopt);
        for (const auto name : names) {
            // Looks at the directory entry itself without opening it, so a FIFO can't block the
            // check.
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(store.dir / name)))
                << name;
        }
    }
}

TEST_F(SettingsStoreTest, ApplicationSupportFollowsXDGDataHome) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the pointer from getenv. Afterwards the old pointer is
    // just compared with null, to tell an unset variable from an empty one.
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", root.path().c_str(), 1);
    EXPECT_EQ(SettingsStore::applicationSupport("work", "com.zendrova.app").dir,
              root.path() / "com.zendrova.app" / "meshes" / "work");
    ::setenv("XDG_DATA_HOME", "relative/dir", 1);  // not absolute: ignored
    const auto fallback = SettingsStore::applicationSupport("work", "b").dir;
    // The path ends in .local/share/b/meshes/work, so three steps up from "work" reach "share" and
    // a fourth ".local".
    EXPECT_EQ(fallback.parent_path().parent_path().parent_path().filename(), "share");
    EXPECT_EQ(fallback.parent_path().parent_path().parent_path().parent_path().filename(), ".local");
    // Puts the environment back for later tests. The checks above are EXPECT, not ASSERT, so a
    // failure still gets here.
    if (saved) {
        ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

TEST(ReconcilingConfigWriteTest, WorkingCopyTakesStoredEndpointsOnlyWhenUntouched) {
    PeerSettings submitted("work");
    submitted.rendezvousEndpoints = {"rv.example:6800"};
    PeerSettings effective = submitted;
    effective.rendezvousEndpoints = {"zendrova://rv.example"};

    // The endpoints equal the submitted ones, so the stored form replaces them; the name changed
    // in the meantime is kept.
    PeerSettings untouched = submitted;
    untouched.displayName = "renamed meanwhile";
    auto reconciled = untouched.reconcilingConfigWrite(submitted, effective);
    EXPECT_EQ(reconciled.rendezvousEndpoints, effective.rendezvousEndpoints);
    EXPECT_EQ(reconciled.displayName, "renamed meanwhile");

    PeerSettings edited = submitted;
    // These endpoints differ from the submitted ones, so they count as a newer edit and the
    // settings come back unchanged.
    edited.rendezvousEndpoints = {"new.example"};
    EXPECT_EQ(edited.reconcilingConfigWrite(submitted, effective), edited);

    // With no endpoints set on either side the lists are equal, which also counts as untouched.
    PeerSettings emptyList("work");
    PeerSettings emptySubmitted("work");
    EXPECT_EQ(emptyList.reconcilingConfigWrite(emptySubmitted, effective).rendezvousEndpoints,
              effective.rendezvousEndpoints);

    // Together with the reconciler, as the interface uses them.
    const auto done = ConfigWriteReconciler::completedWrite<PeerSettings>(untouched, submitted, effective);
    // The cache takes the stored settings. The working copy still differs from the submitted one
    // by its name, so it stays pending, with its endpoints as they were. A copy equal to the
    // submitted one leaves nothing pending.
    EXPECT_EQ(done.cached, effective);
    EXPECT_EQ(done.pending, untouched);
    EXPECT_EQ((ConfigWriteReconciler::completedWrite<PeerSettings>(submitted, submitted, effective).pending),
              std::nullopt);
}

}  // namespace
}  // namespace zendrova
