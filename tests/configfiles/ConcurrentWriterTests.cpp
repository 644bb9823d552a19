// Several real processes sharing one configuration file, as the application, the command-line
// tool and the daemons do.

#include "PipedProgram.hpp"

#include "zendrova/configuration/ConfigFile.hpp"
#include "zendrova/configuration/ConfigFileError.hpp"
#include "zendrova/configuration/TOMLSectionScanner.hpp"
#include "zendrova/configuration/ConfigFileEdits.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <thread>

namespace zendrova {
namespace {

// Foreign sections and entries that every write must carry through byte for byte.
constexpr std::string_view seed =
    "# written by hand\r\n"
    "log_level = \"debug\"   # keep me\n"
    "\n"
    "[ui]\n"
    "theme = 'dark'\n"
    "notes = \"\"\"\n"
    "[[peer]]\n"
    "name = \"not a header\"\n"
    "\"\"\"\n"
    "\n"
    "[[peer]]\n"
    "name = \"foreign\"\n"
    "mesh_id = \"m-foreign\"\n"
    "custom = [1,\n"
    "  2]\n"
    "\n"
    "[[peer.web_service]]\n"
    "port = 8080\n";

// Gives w0, w1 and so on, which can't collide with the seed's own peer, named foreign.
std::string instanceName(int i) { return "w" + std::to_string(i); }

// Appends one block per instance after the foreign text. The mesh_id and the extra kept_N entry
// carry the instance's number, so a rewrite that mixes up blocks or drops an entry shows up.
std::string seedWithInstances(int count) {
    std::string text(seed);
    for (int i = 0; i < count; ++i) {
        text += "\n[[peer]]\nname = \"" + instanceName(i) + "\"\nmesh_id = \"m" + std::to_string(i) +
                "\"\nrendezvous_endpoints = [\"zendrova://rv.example\"]\nkept_" + std::to_string(i) +
                " = 'x'\n";
    }
    return text;
}

// The sections of `text` that belong to no instance named in `ours`.
std::vector<TOMLSection> foreignSections(std::string_view text, const std::vector<std::string>& ours) {
    std::vector<TOMLSection> foreign;
    // A [[peer]] header decides for itself and for what follows up to the next [[peer]], so a
    // [[peer.web_service]] goes with its parent. Sections before the first peer count as foreign.
    bool insideOurs = false;
    for (auto& section : TOMLSectionScanner::scan(text)) {
        if (section.path && *section.path == std::vector<std::string>{"peer"}) {
            const auto name = TOML::blockName(section.text).value_or("default");
            insideOurs = std::find(ours.begin(), ours.end(), name) != ours.end();
        }
        if (!insideOurs) {
            foreign.push_back(std::move(section));
        }
    }
    return foreign;
}

class ConcurrentWriterTest : public testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(configPath.parent_path()); }

    // Has to stay above configPath: members are initialised in declaration order, and configPath
    // is built from home.path().
    const test::TemporaryDirectory home;
    const std::filesystem::path configPath = home.path() / ".zendrova" / "config.toml";
};

// Four processes each rewrite their own block 30 times in one shared file. An update lost between
// reading and replacing would show as an old display name, a missing block or altered foreign
// text.
TEST_F(ConcurrentWriterTest, ParallelWritersKeepEveryBlockAndForeignText) {
    constexpr int writers = 4;
    constexpr int writesEach = 30;
    test::writeFile(configPath, seedWithInstances(writers));

    std::vector<std::unique_ptr<test::PipedProgram>> children;
    for (int i = 0; i < writers; ++i) {
        children.push_back(std::make_unique<test::PipedProgram>(std::vector<std::string>{
            test::configWriterProgram(), "write", configPath.string(), instanceName(i), std::to_string(writesEach)}));
    }
    // Waiting starts only after the last child was launched, so that the writers overlap.
    for (auto& child : children) {
        const int status = child->wait();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer failed, status " << status;
    }

    const auto text = test::readFile(configPath);
    std::vector<std::string> ours;
    for (int i = 0; i < writers; ++i) {
        const ConfigFile file{configPath, instanceName(i)};
        ours.push_back(file.instance);
        const auto block = file.readBlock(PeerSettings(file.instance));
        ASSERT_TRUE(block) << file.instance;
        // The display name carries the number of the last write, so w2 has to end as w2-30.
        EXPECT_EQ(block->settings.displayName, file.instance + "-" + std::to_string(writesEach));
        EXPECT_EQ(block->login.meshID, "m" + std::to_string(i));
        EXPECT_NE(locateBlock(file, text)->block.find("kept_" + std::to_string(i) + " = 'x'\n"), std::string::npos);
    }
    // Four of ours and the seed's foreign peer make five. The [[peer]] line inside the multi-line
    // notes string must not count as a sixth.
    EXPECT_EQ(ConfigFile::peerInstances(text).size(), static_cast<std::size_t>(writers + 1));
    EXPECT_EQ(foreignSections(text, ours), foreignSections(seedWithInstances(writers), ours));
}

TEST_F(ConcurrentWriterTest, KilledWriterLeavesOldOrNewTextNeverAMix) {
    test::writeFile(configPath, seedWithInstances(1));
    const ConfigFile file{configPath, instanceName(0)};
    // Builds the complete text expected after a write with this display name. Both variants start
    // from the same seed, so the comparison below also needs repeated rewrites to leave no trace
    // of the earlier ones.
    auto variant = [&](const char* displayName) {
        auto settings = PeerSettings(file.instance);
        settings.displayName = displayName;
        settings.rendezvousEndpoints = {"zendrova://rv.example"};
        return splice(file, seedWithInstances(1), settings, "pw");
    };
    const std::string textA = variant("A");
    const std::string textB = variant("B");

    // The fixed seed repeats the same delays on each run, though the point where the kill lands
    // still depends on scheduling.
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> delayMs(1, 40);
    for (int round = 0; round < 12; ++round) {
        test::PipedProgram writer({test::configWriterProgram(), "churn", configPath.string(), file.instance});
        // The delay counts from here, so process start-up doesn't use it up.
        ASSERT_EQ(writer.readLine(), "ready");
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        writer.kill(SIGKILL);
        const int status = writer.wait();
        // A writer that had already ended would not have been interrupted, and the round would
        // prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended on its own, status " << status;
        const auto text = test::readFile(configPath);
        ASSERT_TRUE(text == textA || text == textB) << "round " << round << " left:\n" << text;
    }
}

TEST_F(ConcurrentWriterTest, RunningDaemonMakesCreateFailAtOnce) {
    const ConfigFile file{configPath, "work"};
    test::PipedProgram daemon({test::configWriterProgram(), "hold", configPath.string(), file.instance});
    // Without this wait, create could run before the daemon has its lock and succeed.
    ASSERT_EQ(daemon.readLine(), "locked");

    auto settings = PeerSettings(file.instance);
    settings.rendezvousEndpoints = {"rv.example"};
    const auto started = std::chrono::steady_clock::now();
    try {
        file.write(settings, "pw", std::nullopt, ConfigMembershipIntent::create);
        ADD_FAILURE() << "create succeeded while the daemon held the instance lock";
    } catch (const ConfigFileError& error) {
        EXPECT_EQ(error, ConfigFileError::instanceBusy("work"));
        EXPECT_STREQ(error.what(), "peer instance 'work' is busy");
    }
    // One try and no waiting for the daemon to go away.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_TRUE(file.instanceOwnerIsBusy());
    EXPECT_EQ(test::readFile(configPath.parent_path() / "peer" / "work" / "instance.lock"), "");
    // SetUp made only the directory, so a file here would mean that create wrote before it had the
    // lock.
    EXPECT_FALSE(std::filesystem::exists(configPath));

    // The end of its input lets the daemon finish. Waiting for its exit makes sure that the lock
    // is gone before create is tried again with the same settings.
    daemon.closeInput();
    ASSERT_EQ(daemon.wait(), 0);
    EXPECT_FALSE(file.instanceOwnerIsBusy());
    EXPECT_NO_THROW(file.write(settings, "pw", std::nullopt, ConfigMembershipIntent::create));
}

}  // namespace
}  // namespace zendrova
