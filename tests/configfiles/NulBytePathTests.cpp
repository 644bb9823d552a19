// Paths that hold a NUL byte reach C APIs that read them only up to it: each piece that takes a
// path from its caller must refuse such a path or do nothing, never act on the shorter name.

#include "zendrova/configuration/InstanceStatePurge.hpp"
#include "zendrova/configuration/SettingsStore.hpp"
#include "zendrova/control/DaemonLog.hpp"
#include "zendrova/platform/Directories.hpp"
#include "zendrova/platform/DurableFile.hpp"
#include "zendrova/platform/RegularFile.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace zendrova {
namespace {

namespace fs = std::filesystem;

// `name` followed by a NUL byte and more, in `directory`.
fs::path withNul(const fs::path& directory, const std::string& name) {
    // The length 5 counts the NUL and "more". Without it the string would be built up to the first
    // NUL and be empty, and the tests would then use the ordinary name.
    return directory / (name + std::string("\0more", 5));
}

// Each case gets a directory in which the shorter name exists, then acts on the longer one. A C
// function reading the path up to the NUL would hit the existing file or directory, and the checks
// afterwards would find it changed.
TEST(NulBytePaths, NothingActsOnTheShorterName) {
    struct Case {
        const char* name;
        // The expectations on the call itself are made in here, because some pieces throw, some
        // return an empty result and some do nothing.
        std::function<void(const fs::path& directory)> act;  // on withNul(directory, "a")
    };
    const Case cases[] = {
        {"readRegularFile",
         [](const fs::path& d) { EXPECT_EQ(readRegularFile(withNul(d, "a"), 1024), std::nullopt); }},
        {"replaceFileDurably",
         [](const fs::path& d) { EXPECT_THROW(replaceFileDurably(withNul(d, "a"), "new", 0600), std::system_error); }},
        {"createDirectories",
         [](const fs::path& d) { EXPECT_THROW(createDirectories(withNul(d, "a") / "b", 0700), std::system_error); }},
        {"DaemonLog::openRotating",
         [](const fs::path& d) { EXPECT_THROW(DaemonLog::openRotating(withNul(d, "a")), std::system_error); }},
        {"SettingsStore", [](const fs::path& d) {
             // The directory "settings" holds both files, so a store that fell back to it would
             // delete the snapshot, report the stop as set and remove the marker. Clearing passes
             // silently here and reading gives false, but changing the marker has to throw.
             const SettingsStore store{withNul(d, "settings")};
             store.clearSnapshot();
             EXPECT_FALSE(store.isStoppedByUser());
             EXPECT_THROW(store.setStoppedByUser(false), std::system_error);
         }},
        {"InstanceStatePurge", [](const fs::path& d) {
             // Both purges return without an error, as they do for a directory that does not
             // exist, so only the files checked below can show a wrong deletion.
             InstanceStatePurge::purgeIdentity(withNul(d, "instance"));
             InstanceStatePurge::purgeAll(withNul(d, "instance"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case keeps the effects of one from hiding or causing a failure
        // in another.
        const test::TemporaryDirectory directory;
        const fs::path& d = directory.path();
        test::writeFile(d / "a", "kept");
        fs::create_directories(d / "settings");
        test::writeFile(d / "settings" / std::string(SettingsStore::snapshotFile), "kept");
        // The marker is empty because only its existence counts, which is why it is checked with
        // exists below and not by its content.
        test::writeFile(d / "settings" / std::string(SettingsStore::stoppedByUserFile), "");
        fs::create_directories(d / "instance");
        test::writeFile(d / "instance" / "state.db", "kept");
        test::writeFile(d / "instance" / "identity.key", "kept");

        c.act(d);

        EXPECT_EQ(test::readFile(d / "a"), "kept");
        // A log rotation that acted on "a" would have moved it to this name.
        EXPECT_FALSE(fs::exists(d / "a.1"));
        EXPECT_EQ(test::readFile(d / "settings" / std::string(SettingsStore::snapshotFile)), "kept");
        EXPECT_TRUE(fs::exists(d / "settings" / std::string(SettingsStore::stoppedByUserFile)));
        EXPECT_EQ(test::readFile(d / "instance" / "state.db"), "kept");
        EXPECT_EQ(test::readFile(d / "instance" / "identity.key"), "kept");
        // The three entries are "a", "settings" and "instance". Any further one, such as a
        // leftover temporary file, would have been made by the call.
        EXPECT_EQ(std::distance(fs::directory_iterator(d), fs::directory_iterator()), 3);
    }
}

}  // namespace
}  // namespace zendrova
