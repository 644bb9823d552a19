/*
 * Checks which names in an instance directory the two purges delete. The first test fills a
 * directory with state files and with near misses, purges the identity and then everything, and
 * compares what remains. The second runs the purges where there is nothing to delete.
 */
#include "zendrova/configuration/InstanceStatePurge.hpp"

#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <set>

namespace zendrova {
namespace {

// Returns bare file names in a set, so that comparisons do not depend on the order in which the
// directory is read.
std::set<std::string> listing(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(InstanceStatePurgeTest, PurgesOnlyStateAndLeftovers) {
    const test::TemporaryDirectory dir;
    // Besides the fixed names, this has the companion files SQLite keeps beside a database, a
    // set-aside corrupt copy with a number, and a leftover temporary file.
    const std::set<std::string> state = {"identity.key", "noise_static.key", "state.db", "state.db-wal",
                                         "state.db-shm", "state.db-journal", "members.bin",
                                         "members.bin.corrupt-1718000000", ".members.bin.A1B2.tmp"};
    // Several of these miss a deleted pattern by one part: ".members.bin.A1B2" lacks the ".tmp"
    // ending, and "xmembers.bin.corrupt-1" has a letter too many in front.
    const std::set<std::string> kept = {"instance.lock", "control.sock", "notes.txt", ".members.bin.A1B2",
                                        "members.bin.bak", "xmembers.bin.corrupt-1"};
    for (const auto& name : state) test::writeFile(dir.path() / name, "x");
    for (const auto& name : kept) test::writeFile(dir.path() / name, "x");

    InstanceStatePurge::purgeIdentity(dir.path());
    auto afterIdentity = listing(dir.path());
    EXPECT_FALSE(afterIdentity.contains("identity.key"));
    EXPECT_FALSE(afterIdentity.contains("noise_static.key"));
    EXPECT_TRUE(afterIdentity.contains("state.db"));

    InstanceStatePurge::purgeAll(dir.path());
    // Equality of the whole sets catches both a state file left behind and a foreign file deleted.
    EXPECT_EQ(listing(dir.path()), kept);
}

TEST(InstanceStatePurgeTest, MissingOrEmptyDirectoryIsNoError) {
    const test::TemporaryDirectory dir;
    EXPECT_NO_THROW(InstanceStatePurge::purgeIdentity(dir.path()));
    EXPECT_NO_THROW(InstanceStatePurge::purgeAll(dir.path() / "absent"));
    EXPECT_TRUE(listing(dir.path()).empty());
}

}  // namespace
}  // namespace zendrova
