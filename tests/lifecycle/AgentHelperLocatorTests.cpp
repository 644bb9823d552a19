/*
 * Checks how a helper program is found under a home directory and chosen by version. A directory
 * listing becomes candidate paths, and locate then tests each path for presence and execute
 * permission before it asks for the version. Table tests replace those three questions with sets
 * and maps, while the fixture tests write shell scripts and run them as child processes. The
 * real-home test joins the default steps into one run.
 */
#include "zendrova/lifecycle/AgentHelperLocator.hpp"

#include "fixtures/FakeCompanion.hpp"
#include "zendrova/platform/UniqueFd.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace zendrova {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Location = AgentHelperLocation;

// One trailing line feed is tolerated, and no other character may surround the ASCII digits. Nine
// digits are accepted, so 000000272 gives 272 and 999999999 passes, while the ten-digit 1000000000
// gives no version.
TEST(AgentHelperLocator, ParsesTheVersionText) {
    const std::pair<std::string, std::optional<int>> cases[] = {
        {"301\n", 301},     {"301", 301},          {"000000272", 272}, {"999999999\n", 999999999},
        {"301\n\n", {}},    {"a301", {}},          {" 301", {}},       {"301 ", {}},
        {"", {}},           {"\n", {}},            {"1000000000", {}}, {"30\n1", {}},
        {"301\r\n", {}},    {"-301", {}},          {"\u0663", {}},  // an Arabic-Indic digit
    };
    for (const auto& [text, version] : cases) {
        EXPECT_EQ(AgentHelperLocator::parseVersion(text), version) << text;
    }
}

// Links are examined and not followed, and a directory counts as absent. A path that cannot be
// examined counts as present, so a copy that may exist is not reported as missing.
TEST(AgentHelperLocator, DefaultPresenceTest) {
    test::TemporaryDirectory root;
    const auto file = root.path() / "file";
    test::writeFile(file, "");
    fs::create_symlink(root.path() / "nowhere", root.path() / "dangling");
    fs::create_directory(root.path() / "directory");
    fs::create_symlink(root.path() / "directory", root.path() / "link-to-directory");
    const auto socketPath = root.path() / "socket";
    {
        // Binding creates the socket's file system entry, which outlives the descriptor, so it is
        // still there when the table below is checked.
        UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
        ASSERT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    }
    const std::pair<fs::path, bool> cases[] = {
        {file, true},
        {root.path() / "dangling", true},  // the link itself is examined
        {root.path() / "link-to-directory", true},
        {socketPath, true},
        {root.path() / "directory", false},
        {root.path() / "missing", false},
        {file / "below-a-file", false},
        {root.path() / std::string(300, 'x'), true},  // cannot be examined (name too long)
    };
    for (const auto& [path, present] : cases) {
        EXPECT_EQ(AgentHelperLocator::defaultExists(path), present) << path;
    }
}

TEST(AgentHelperLocator, ListsADirectory) {
    test::TemporaryDirectory root;
    // The literal is split because a hex escape swallows all hex digits after it, and b, a and d
    // are hex digits. The name is not valid UTF-8, so the listing must show U+FFFD for the bad
    // byte.
    for (const char* name : {"b", "a", "\xff" "bad"}) {
        test::writeFile(root.path() / name, "");
    }
    fs::create_directory(root.path() / "dir");
    auto listing = AgentHelperLocator::defaultListDirectory(root.path());
    auto* entries = std::get_if<DirectoryListing::Entries>(&listing.value);
    ASSERT_NE(entries, nullptr);
    std::sort(entries->names.begin(), entries->names.end());
    EXPECT_EQ(entries->names, (std::vector<std::string>{"a", "b", "dir", "\uFFFD" "bad"}));

    EXPECT_EQ(AgentHelperLocator::defaultListDirectory(root.path() / "missing"),
              DirectoryListing{DirectoryListing::Missing{}});
    // A plain file in place of the directory counts as missing, like an absent path. This matters
    // to candidates, which raises its unlistable flag for an unreadable directory but not for a
    // missing one.
    EXPECT_EQ(AgentHelperLocator::defaultListDirectory(root.path() / "a"),
              DirectoryListing{DirectoryListing::Missing{}});
    EXPECT_EQ(AgentHelperLocator::defaultListDirectory(root.path() / std::string(300, 'x')),
              DirectoryListing{DirectoryListing::Unreadable{}});
}

TEST(AgentHelperLocator, CandidatesPutTheCoopCopyFirstThenPeersByName) {
    const MeshPaths paths{"/home/ada"};
    const fs::path coop = "/home/ada/.zendrova/coop/pi/extension/zendrova-helper";
    auto listing = [](DirectoryListing result) {
        return [result](const fs::path& directory) {
            EXPECT_EQ(directory, fs::path("/home/ada/.zendrova/peers"));
            return result;
        };
    };
    // Names arrive as work, alpha, Zed and leave as Zed, alpha, work, because bytes are compared
    // and uppercase Z (0x5A) sorts before lowercase a (0x61). The paths are returned without a
    // check that they exist.
    EXPECT_EQ(AgentHelperLocator::candidates(paths, listing({DirectoryListing::Entries{{"work", "alpha", "Zed"}}})),
              (AgentHelperCandidates{{coop, "/home/ada/.zendrova/peers/Zed/helper/zendrova-helper",
                                      "/home/ada/.zendrova/peers/alpha/helper/zendrova-helper",
                                      "/home/ada/.zendrova/peers/work/helper/zendrova-helper"},
                                     false}));
    EXPECT_EQ(AgentHelperLocator::candidates(paths, listing({DirectoryListing::Missing{}})),
              (AgentHelperCandidates{{coop}, false}));
    EXPECT_EQ(AgentHelperLocator::candidates(paths, listing({DirectoryListing::Unreadable{}})),
              (AgentHelperCandidates{{coop}, true}));
}

// A later copy must be strictly newer to displace an earlier one, so 280, 300 and 300 select the
// second path. If no copy is good enough, the highest too-old version is reported: 5, 271 and 100
// give 271. A copy that cannot be executed or has no version gives Unusable without a number.
TEST(AgentHelperLocator, ChoosesTheNewestUsableCopy) {
    const fs::path first = "/h/first", second = "/h/second", third = "/h/third";
    struct Case {
        const char* name;
        // With nothing present, this flag turns NotFound into Unusable, because a copy may exist
        // that could not be listed.
        bool unlistable;
        std::set<fs::path> present;
        std::set<fs::path> executable;
        std::map<fs::path, int> versions;
        Location location;
    };
    const std::set<fs::path> all{first, second, third};
    const Case cases[] = {
        {"271 then 300", false, {first, second}, all, {{first, 271}, {second, 300}}, {Location::Found{second, 300}}},
        {"equal versions keep the first", false, all, all, {{first, 280}, {second, 300}, {third, 300}},
         {Location::Found{second, 300}}},
        {"a newer later copy wins", false, all, all, {{first, 300}, {second, 272}, {third, 301}},
         {Location::Found{third, 301}}},
        {"only too old", false, {first}, all, {{first, 271}}, {Location::Unusable{271}}},
        {"highest too-old version", false, all, all, {{first, 5}, {second, 271}, {third, 100}},
         {Location::Unusable{271}}},
        {"present but not executable", false, {first}, {}, {{first, 300}}, {Location::Unusable{}}},
        {"no version", false, {first}, all, {}, {Location::Unusable{}}},
        {"nothing present", false, {}, all, {{first, 300}}, {Location::NotFound{}}},
        {"unlistable, nothing present", true, {}, all, {}, {Location::Unusable{}}},
    };
    for (const auto& c : cases) {
        std::vector<fs::path> probed;
        const auto location = AgentHelperLocator::locate(
            {{first, second, third}, c.unlistable}, [&](const fs::path& p) { return c.present.contains(p); },
            [&](const fs::path& p) { return c.executable.contains(p); },
            [&](const fs::path& p) -> std::optional<int> {
                probed.push_back(p);
                const auto found = c.versions.find(p);
                return found == c.versions.end() ? std::nullopt : std::optional(found->second);
            });
        EXPECT_EQ(location, c.location) << c.name;
        for (const auto& p : probed) {
            // Probing runs the program, so a path must first pass both the presence and the
            // executable test.
            EXPECT_TRUE(c.present.contains(p) && c.executable.contains(p)) << c.name << ": probed " << p;
        }
    }
}

class AgentHelperProbeTest : public test::CompanionTest {
protected:
    const std::filesystem::path& home = programs.path();
};

TEST_F(AgentHelperProbeTest, ProbesARealHelper) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<int> version;
    };
    // Several scripts print an acceptable number and then fail, die or hang, so good output alone
    // is not enough. In the environment case ${HOME+set} is empty only when HOME is unset, so 280
    // needs a child that sees TOKEN but not HOME. The '%065d' format prints 62 zeros and then 280,
    // so the length and not the value rules it out.
    const Case cases[] = {
        {"plain", "[ \"$*\" = version ] && echo 301", 301},
        {"exactly the given environment", "[ -z \"${HOME+set}\" ] && [ \"$TOKEN\" = 7 ] && echo 280", 280},
        {"two line feeds", "printf '301\\n\\n'", std::nullopt},
        {"long output", "printf '%065d' 280", std::nullopt},
        {"not UTF-8", "printf '\\377'", std::nullopt},
        {"non-zero exit", "echo 301; exit 1", std::nullopt},
        {"signal death", "echo 301; kill -9 $$", std::nullopt},
        {"never exits", "echo 301; while :; do :; done", std::nullopt},
    };
    // Gives the test process a HOME that could leak; without it the environment case could pass
    // merely because HOME was unset.
    const test::ScopedEnvironment inheritedHome("HOME", "/should/not/leak");
    for (const auto& c : cases) {
        const auto helper = test::writeProgram(home / c.name / "zendrova-helper", c.body);
        EXPECT_EQ(AgentHelperLocator::probeVersion(helper, {{"TOKEN", "7"}}, 500ms), c.version) << c.name;
    }
    EXPECT_EQ(AgentHelperLocator::probeVersion(home / "missing", {}, 500ms), std::nullopt);
    const auto plain = test::writeProgram(home / "plain-file", "echo 301", 0644);
    EXPECT_EQ(AgentHelperLocator::probeVersion(plain, {}, 500ms), std::nullopt);
}

// A real home: an old coop copy, a good copy and a newer non-executable copy under peers, a
// directory where a copy would be, and a link to the good copy.
TEST_F(AgentHelperProbeTest, LocatesInARealHome) {
    const MeshPaths paths{home};
    const auto coop = test::writeProgram(paths.coopRoot() / "pi/extension/zendrova-helper", "echo 271");
    const auto good = test::writeProgram(paths.jailRoot() / "b/helper/zendrova-helper", "echo 300");
    test::writeProgram(paths.jailRoot() / "c/helper/zendrova-helper", "echo 400", 0644);
    // The helper path itself is a directory here, which defaultExists reports as absent, so it is
    // not probed.
    fs::create_directories(paths.jailRoot() / "a/helper/zendrova-helper");
    fs::create_directories(paths.jailRoot() / "d/helper");
    fs::create_symlink(good, paths.jailRoot() / "d/helper/zendrova-helper");
    test::writeFile(paths.jailRoot() / "stray-file", "");

    std::vector<fs::path> probed;
    const auto location = AgentHelperLocator::locate(
        AgentHelperLocator::candidates(paths), AgentHelperLocator::defaultExists, ChildProcess::isExecutableFile,
        [&](const fs::path& p) {
            probed.push_back(p);
            return AgentHelperLocator::probeVersion(p, {}, 5s);
        });
    EXPECT_EQ(location, (Location{Location::Found{good, 300}}));
    // The link in d is probed as a copy of its own, and its 300 ties with b, so the earlier b is
    // kept. The copy in c fails the executable test, so its 400 is never read.
    EXPECT_EQ(probed, (std::vector<fs::path>{coop, good, paths.jailRoot() / "d/helper/zendrova-helper"}));

    const test::TemporaryDirectory empty;
    // The probe would answer 300 for any path, so NotFound shows that presence is decided first.
    // The absent peers directory must not count as unreadable, or the result would be Unusable.
    EXPECT_EQ(AgentHelperLocator::locate(AgentHelperLocator::candidates(MeshPaths{empty.path()}),
                                         AgentHelperLocator::defaultExists, ChildProcess::isExecutableFile,
                                         [](const fs::path&) { return std::optional(300); }),
              Location{Location::NotFound{}});
}

}  // namespace
}  // namespace zendrova
