#include "configuration/ConfigWriteReconciler.hpp"
#include "configuration/SettingsStore.hpp"

#include "common/JsonRecord.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>

namespace zendrova {
namespace {

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class SettingsStoreTest : public testing::Test {
protected:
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
    EXPECT_EQ(modeOf(store.dir.parent_path()), 0700u);
    for (const auto name : {SettingsStore::settingsFile, SettingsStore::peerOrderFile, SettingsStore::snapshotFile}) {
        EXPECT_EQ(modeOf(store.dir / name), 0600u) << name;
    }
    EXPECT_EQ(store.loadSettings(), settings);
    EXPECT_EQ(store.loadPeerOrder(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(test::readFile(store.dir / SettingsStore::peerOrderFile), R"(["b","a"])");
    EXPECT_EQ(store.loadSnapshot(), "snap ✓");
    EXPECT_TRUE(store.isStoppedByUser());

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
    store.ensureDirectory();
    test::writeFile(store.dir / SettingsStore::peerOrderFile, "[\"a\", 3");
    EXPECT_EQ(store.loadPeerOrder(), std::vector<std::string>{});
    test::writeFile(store.dir / SettingsStore::peerOrderFile, "[\"a\", 3]");
    EXPECT_EQ(store.loadPeerOrder(), std::vector<std::string>{});

    // Settings written by an older build without "portsAccess".
    auto json = PeerSettings("work").toJSON();
    json.erase("portsAccess");
    test::writeFile(store.dir / SettingsStore::settingsFile, json.dump());
    EXPECT_EQ(store.loadSettings(), std::nullopt);
    test::writeFile(store.dir / SettingsStore::settingsFile, "not json");
    EXPECT_EQ(store.loadSettings(), std::nullopt);
}

// Each stored file replaced by something that is not a regular file, or by one far too large for
// the store: loading gives nothing at once (a FIFO without a writer would block a plain open) and
// leaves the thing in place.
TEST_F(SettingsStoreTest, FilesThatAreNotOursLoadAsNothingWithoutBlocking) {
    using Plant = std::function<void(const std::filesystem::path&)>;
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
        std::filesystem::remove_all(store.dir);
        store.ensureDirectory();
        for (const auto name : names) {
            plant(store.dir / name);
        }
        EXPECT_EQ(store.loadSettings(), std::nullopt);
        EXPECT_EQ(store.loadPeerOrder(), std::vector<std::string>{});
        EXPECT_EQ(store.loadSnapshot(), std::nullopt);
        for (const auto name : names) {
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(store.dir / name)))
                << name;
        }
    }
}

TEST_F(SettingsStoreTest, ApplicationSupportFollowsXDGDataHome) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", root.path().c_str(), 1);
    EXPECT_EQ(SettingsStore::applicationSupport("work", "com.zendrova.app").dir,
              root.path() / "com.zendrova.app" / "meshes" / "work");
    ::setenv("XDG_DATA_HOME", "relative/dir", 1);  // not absolute: ignored
    const auto fallback = SettingsStore::applicationSupport("work", "b").dir;
    EXPECT_EQ(fallback.parent_path().parent_path().parent_path().filename(), "share");
    EXPECT_EQ(fallback.parent_path().parent_path().parent_path().parent_path().filename(), ".local");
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

    PeerSettings untouched = submitted;
    untouched.displayName = "renamed meanwhile";
    auto reconciled = untouched.reconcilingConfigWrite(submitted, effective);
    EXPECT_EQ(reconciled.rendezvousEndpoints, effective.rendezvousEndpoints);
    EXPECT_EQ(reconciled.displayName, "renamed meanwhile");

    PeerSettings edited = submitted;
    edited.rendezvousEndpoints = {"new.example"};
    EXPECT_EQ(edited.reconcilingConfigWrite(submitted, effective), edited);

    PeerSettings emptyList("work");
    PeerSettings emptySubmitted("work");
    EXPECT_EQ(emptyList.reconcilingConfigWrite(emptySubmitted, effective).rendezvousEndpoints,
              effective.rendezvousEndpoints);

    // Together with the reconciler, as the interface uses them.
    const auto done = ConfigWriteReconciler::completedWrite<PeerSettings>(untouched, submitted, effective);
    EXPECT_EQ(done.cached, effective);
    EXPECT_EQ(done.pending, untouched);
    EXPECT_EQ((ConfigWriteReconciler::completedWrite<PeerSettings>(submitted, submitted, effective).pending),
              std::nullopt);
}

}  // namespace
}  // namespace zendrova
